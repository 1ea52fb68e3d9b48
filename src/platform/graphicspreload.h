#pragma once

#include <QStringList>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QPluginLoader;

// Loads the graphics driver of the first window on a thread of its own
// while the UI thread goes on with the rest of the start.
//
// The first Qt Quick window on an X11 display probes OpenGL through GLX
// when it is made, and that loads the system's GL driver (Mesa's, with
// LLVM for software rendering): ~100 ms of the UI thread's way to the first
// frame. Loading it here first lets the window's probe find it loaded.
//
// The dynamic loader loads one library at a time, so the views' QML
// plugins are loaded first, on the UI thread: they would be loaded there
// anyway when the views compile, and compiling then waits for nothing.
class GraphicsPreload {
public:
    // The QML modules whose plugins the window's views load, directly or
    // through the Material style.
    static const QStringList kViewModules;

    // The plugin files of `modules` that exist, as each module's qmldir
    // names them, below `importPath`.
    static QStringList pluginFiles(const QString& importPath, const QStringList& modules);

    // Whether windows on `platform` are drawn with OpenGL through GLX, as
    // far as the environment tells before the first window.
    static bool drawsThroughGlx(QStringView platform);

    // Starts when windows are drawn with OpenGL through GLX on an X11
    // display; otherwise returns nothing and does nothing. With `askDriver`
    // the thread also asks the driver whether a GPU draws (see
    // acceleratedByGpu()).
    static std::unique_ptr<GraphicsPreload> start(bool askDriver = false);

    GraphicsPreload(const GraphicsPreload&) = delete;
    GraphicsPreload& operator=(const GraphicsPreload&) = delete;
    // Waits for the thread and closes its connection to the display; the
    // driver stays loaded for the window.
    ~GraphicsPreload();

    // Waits for the thread. The driver's answer when it was asked for: false
    // where Mesa draws in software (llvmpipe, softpipe, swrast); true where
    // a GPU draws, or where the driver is not Mesa's (which has no software
    // renderer of its own). Nothing when the driver could not be loaded.
    [[nodiscard]] std::optional<bool> acceleratedByGpu();

private:
    GraphicsPreload() = default;

    // Kept until the end: a plugin loaded again through the same path is
    // then only counted, without asking the dynamic loader.
    std::vector<std::unique_ptr<QPluginLoader>> m_plugins;
    std::thread m_thread;
    void* m_display = nullptr;
    std::optional<bool> m_accelerated; // written by the thread
    int (*m_closeDisplay)(void*) = nullptr;
};
