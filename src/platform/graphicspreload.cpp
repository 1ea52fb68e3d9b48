/*
 * Warms up what the first window would otherwise load itself. start() loads the QML plugins on the
 * calling thread, looks up the X11 and GLX functions at run time, and then starts a thread that
 * opens its own display connection and makes GLX load the driver. The thread writes m_display and
 * m_accelerated without a lock, so acceleratedByGpu() and the destructor join it before they read
 * them. Any step that fails ends the preload early and leaves the rest of the start untouched.
 */
#include "platform/graphicspreload.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <dlfcn.h>

#include <cstring>

namespace {

// Mesa answers without a context through GLX_MESA_query_renderer, once its
// driver is loaded; other drivers (NVIDIA's) draw with their GPU.
std::optional<bool> askAccelerated(void* display, int screen,
                                   const char* (*queryExtensions)(void*, int),
                                   void* (*getProcAddress)(const unsigned char*)) {
    const char* extensions = queryExtensions(display, screen);
    if (!extensions)
        return std::nullopt;
    if (!std::strstr(extensions, "GLX_MESA_query_renderer"))
        return true;
    using QueryRendererInteger = int (*)(void*, int, int, int, unsigned int*);
    // An extension function need not be exported by libGL, so it is asked for by name here instead
    // of through dlsym.
    const auto queryInteger = reinterpret_cast<QueryRendererInteger>(
        getProcAddress(reinterpret_cast<const unsigned char*>("glXQueryRendererIntegerMESA")));
    constexpr int kAccelerated = 0x8186; // GLX_RENDERER_ACCELERATED_MESA
    unsigned int accelerated = 0;
    // A failed query gives no answer rather than false, since the zero in `accelerated` would
    // otherwise read as software rendering.
    if (!queryInteger || !queryInteger(display, screen, 0, kAccelerated, &accelerated))
        return std::nullopt;
    return accelerated != 0;
}

} // namespace

const QStringList GraphicsPreload::kViewModules = {
    QStringLiteral("QtQml/WorkerScript"),
    QStringLiteral("QtQuick/Window"),
    QStringLiteral("QtQuick/Templates"),
    QStringLiteral("QtQuick/Controls"),
    QStringLiteral("QtQuick/Controls/Basic"),
    QStringLiteral("QtQuick/Controls/Material"),
    QStringLiteral("QtQuick/Controls/Material/impl"),
    QStringLiteral("QtQuick/Layouts"),
};

// The result follows the order of `modules`. One whose qmldir cannot be opened is skipped, so a
// missing module costs nothing.
QStringList GraphicsPreload::pluginFiles(const QString& importPath, const QStringList& modules) {
    QStringList files;
    for (const QString& module : modules) {
        const QDir dir(importPath + u'/' + module);
        QFile qmldir(dir.filePath(QStringLiteral("qmldir")));
        if (!qmldir.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!qmldir.atEnd()) {
            // "plugin <name> [<path>]" or "optional plugin <name> [<path>]"
            QStringList words = QString::fromUtf8(qmldir.readLine()).simplified().split(u' ');
            // After this the name is at index 1 in both forms. value(0) also copes with an empty
            // list, and blank lines and other entries drop out at the next test.
            if (words.value(0) == u"optional")
                words.removeFirst();
            if (words.size() < 2 || words[0] != u"plugin")
                continue;
            // "plugin foo" gives libfoo.so beside the qmldir, and "plugin foo sub" gives
            // sub/libfoo.so.
            const QDir at(words.size() > 2 ? dir.filePath(words[2]) : dir.path());
            const QString file =
                at.filePath(QStringLiteral("lib") + words[1] + QStringLiteral(".so"));
            if (QFile::exists(file))
                files.append(file);
        }
    }
    return files;
}

bool GraphicsPreload::drawsThroughGlx(QStringView platform) {
    // The choices Qt Quick and the X11 platform take from the environment.
    const QByteArray integration = qgetenv("QT_XCB_GL_INTEGRATION");
    // Being set is what counts: an empty QT_QUICK_BACKEND still hides QMLSCENE_DEVICE.
    const QByteArray quick = qEnvironmentVariableIsSet("QT_QUICK_BACKEND")
                                 ? qgetenv("QT_QUICK_BACKEND")
                                 : qgetenv("QMLSCENE_DEVICE");
    const QByteArray rhi = qgetenv("QSG_RHI_BACKEND");
    // An empty choice counts as the default, so plain "xcb" passes if the graphics API is OpenGL,
    // while QSG_RHI_BACKEND=vulkan does not.
    return platform == u"xcb" && (integration.isEmpty() || integration == "xcb_glx") &&
           (quick.isEmpty() || quick == "rhi") &&
           (rhi.isEmpty() || rhi == "opengl" || rhi == "gl") &&
           QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL;
}

std::unique_ptr<GraphicsPreload> GraphicsPreload::start(bool askDriver) {
    if (!drawsThroughGlx(QGuiApplication::platformName()))
        return nullptr;

    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<GraphicsPreload> preload(new GraphicsPreload);
    for (const QString& file :
         pluginFiles(QLibraryInfo::path(QLibraryInfo::QmlImportsPath), kViewModules)) {
        auto& plugin = preload->m_plugins.emplace_back(std::make_unique<QPluginLoader>(file));
        plugin->load();
    }

    // Asking GLX for the display's configurations loads the driver.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    // Neither library handle is closed, so the looked-up functions stay valid for the thread and
    // for the destructor.
    void* glx = x11 ? dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!glx)
        return preload;
    using OpenDisplay = void* (*)(const char*);
    using DefaultScreen = int (*)(void*);
    using XFree = int (*)(void*);
    using ChooseConfig = void* (*)(void*, int, const int*, int*);
    const auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    const auto defaultScreen = reinterpret_cast<DefaultScreen>(dlsym(x11, "XDefaultScreen"));
    const auto xFree = reinterpret_cast<XFree>(dlsym(x11, "XFree"));
    const auto chooseConfig = reinterpret_cast<ChooseConfig>(dlsym(glx, "glXChooseFBConfig"));
    using QueryExtensions = const char* (*)(void*, int);
    using GetProcAddress = void* (*)(const unsigned char*);
    const auto queryExtensions =
        reinterpret_cast<QueryExtensions>(dlsym(glx, "glXQueryExtensionsString"));
    const auto getProcAddress =
        reinterpret_cast<GetProcAddress>(dlsym(glx, "glXGetProcAddressARB"));
    // Kept in a member because the destructor needs it. It is checked before the thread starts, so
    // a display that was opened can also be closed.
    preload->m_closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
    // The two functions for the driver question are left out of this test: without them the driver
    // is still loaded and just that question is skipped.
    if (!openDisplay || !defaultScreen || !xFree || !chooseConfig || !preload->m_closeDisplay)
        return preload;
    GraphicsPreload* self = preload.get();
    // The raw pointer stays valid when the owning unique_ptr is moved, and the destructor joins
    // the thread before the object goes.
    self->m_thread = std::thread([self, openDisplay, defaultScreen, xFree, chooseConfig, askDriver,
                                  queryExtensions, getProcAddress] {
        self->m_display = openDisplay(nullptr);
        if (!self->m_display)
            return;
        constexpr int kRenderType = 0x8011; // GLX_RENDER_TYPE
        constexpr int kRgbaBit = 0x1;       // GLX_RGBA_BIT
        const int attributes[] = {kRenderType, kRgbaBit, 0};
        int count = 0;
        // Only the call's side effect is wanted, so the list is freed unread and `count` is
        // ignored.
        if (void* configs =
                chooseConfig(self->m_display, defaultScreen(self->m_display), attributes, &count))
            xFree(configs);
        if (askDriver && queryExtensions && getProcAddress)
            self->m_accelerated = askAccelerated(self->m_display, defaultScreen(self->m_display),
                                                 queryExtensions, getProcAddress);
    });
    return preload;
}

// The join makes the thread's write visible here. Later calls find nothing to join and return the
// same answer; if no thread was started, it is empty.
std::optional<bool> GraphicsPreload::acceleratedByGpu() {
    if (m_thread.joinable())
        m_thread.join();
    return m_accelerated;
}

// Joining comes first: the thread may still be using the display, and destroying a joinable
// std::thread ends the program.
GraphicsPreload::~GraphicsPreload() {
    if (m_thread.joinable())
        m_thread.join();
    if (m_display)
        m_closeDisplay(m_display);
    // The plugins stay loaded (a plugin loader never unloads by itself);
    // their loaders go with this.
}
