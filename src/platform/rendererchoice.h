#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Preferences;

// Whether the window is drawn by Qt Quick's software renderer or with
// OpenGL, decided before the first window is made.
//
// Where OpenGL is itself drawn by the processor (Mesa's llvmpipe, softpipe
// or swrast: virtual machines, remote desktops, machines without a GPU
// driver), the software renderer draws the same window with a fraction of
// the memory and processor time: it loads no GL driver and LLVM, and redraws
// only what changed. Where a GPU draws, OpenGL is the better of the two.
//
// Whether a GPU draws is only known for sure from the GL driver, which the
// first window would have to load to ask it. So the answer comes in two
// steps: what the machine tells cheaply (no GPU device at all, or Mesa told
// to draw in software), and else the driver's own answer, asked on the
// thread that loads the driver ahead of the window (GraphicsPreload) and
// kept in the preferences for the next start, for as long as the graphics
// devices and the installed libraries stay the same.
namespace renderer {

enum class Choice {
    Qt,       // someone set Qt's own variables: Qt decides
    Software, // Qt Quick's software renderer
    OpenGL,   // OpenGL, Qt's default here
};

// What the choice is made from.
struct Facts {
    QByteArray forced;              // TAVUNE_RENDERER: "software" or "opengl"
    QString preferred;              // the preference prefkeys::renderer, the same words
    bool qtChosen = false;          // QT_QUICK_BACKEND, QMLSCENE_DEVICE or QSG_RHI_BACKEND set
    QByteArray libglAlwaysSoftware; // LIBGL_ALWAYS_SOFTWARE
    QByteArray galliumDriver;       // GALLIUM_DRIVER
    bool gpuDevice = false;         // a render node, or NVIDIA's own device
    QString devices;                // what identifies the devices and drivers (see devices())
    // The driver's answer kept from an earlier start, and for which devices.
    QString keptDevices;
    std::optional<bool> keptAccelerated;
};

struct Decision {
    Choice choice = Choice::OpenGL;
    // OpenGL for want of the driver's answer: ask it this time.
    bool askDriver = false;
};

[[nodiscard]] Decision decide(const Facts& facts);

// The facts of this process and machine, the preferences included.
[[nodiscard]] Facts gather(const Preferences& preferences);

// Identifies the graphics devices and what drives them: each render node
// with its kernel driver and PCI ids, and the time the dynamic loader's
// cache was last written (installing or updating a GL driver rewrites it).
// Empty without any device.
[[nodiscard]] QString devices();

// Keeps the driver's answer for the next start.
void keep(Preferences& preferences, const QString& devices, bool accelerated);

// Applies the decision to Qt; call before the QGuiApplication is made.
void apply(Choice choice);

} // namespace renderer
