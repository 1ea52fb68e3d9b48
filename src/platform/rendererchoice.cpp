/*
 * Chooses how Qt Quick draws and remembers what the graphics driver said. gather() collects
 * environment variables, the devices string and the preferences into Facts, decide() turns them
 * into a Decision from those facts alone, and apply() hands the choice to Qt. What keep() stores,
 * the driver's answer with the devices string, is what gather() reads back at a later start.
 */
#include "platform/rendererchoice.h"

#include "platform/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>

Q_LOGGING_CATEGORY(lcRenderer, "tavune.renderer")

namespace renderer {

namespace {

// Any other word, the empty one included, gives nothing, so decide() moves on to its next source.
std::optional<Choice> named(QStringView word) {
    if (word.compare(u"software", Qt::CaseInsensitive) == 0)
        return Choice::Software;
    if (word.compare(u"opengl", Qt::CaseInsensitive) == 0 ||
        word.compare(u"gl", Qt::CaseInsensitive) == 0)
        return Choice::OpenGL;
    return std::nullopt;
}

// Mesa's own switches for drawing in software.
bool mesaToldSoftware(const Facts& facts) {
    const QByteArray always = facts.libglAlwaysSoftware.trimmed().toLower();
    // "1" or " True " means software here; unset, empty, "0" and "false" do not.
    const bool alwaysSoftware = !always.isEmpty() && always != "0" && always != "false";
    const QByteArray gallium = facts.galliumDriver.trimmed().toLower();
    return alwaysSoftware || gallium == "llvmpipe" || gallium == "softpipe" || gallium == "swrast";
}

QString firstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readLine()).trimmed();
}

} // namespace

// The order is the precedence: the environment variable, the preference, Qt's own variables, what
// the machine tells, then the kept answer. The driver is asked only when none of them settles it.
Decision decide(const Facts& facts) {
    if (const std::optional<Choice> forced = named(QString::fromLatin1(facts.forced)))
        return {*forced, false};
    if (const std::optional<Choice> preferred = named(facts.preferred))
        return {*preferred, false};
    if (facts.qtChosen)
        return {Choice::Qt, false};
    if (mesaToldSoftware(facts) || !facts.gpuDevice)
        return {Choice::Software, false};
    // A kept answer counts only while the devices string is exactly the one it was given for; a
    // new kernel driver or loader cache time makes the driver be asked again.
    if (facts.keptAccelerated && facts.keptDevices == facts.devices)
        return {*facts.keptAccelerated ? Choice::OpenGL : Choice::Software, false};
    return {Choice::OpenGL, true};
}

QString devices() {
    QStringList parts;
    const QDir dri(QStringLiteral("/dev/dri"));
    // Render nodes are device files, which QDir lists only with the System filter. Sorting by name
    // keeps the string the same from start to start.
    for (const QString& node :
         dri.entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files, QDir::Name)) {
        const QString device = QStringLiteral("/sys/class/drm/") + node + QStringLiteral("/device");
        // A node reads, for example, "renderD128:i915:0x8086:0x46a6": the last part of the driver
        // link's target, then the vendor and device ids. A file that cannot be opened leaves its
        // place empty.
        parts
            << node + u':' +
                   QFileInfo(device + QStringLiteral("/driver")).symLinkTarget().section(u'/', -1) +
                   u':' + firstLine(device + QStringLiteral("/vendor")) + u':' +
                   firstLine(device + QStringLiteral("/device"));
    }
    // NVIDIA's driver draws with a GPU without a render node of its own.
    if (QFileInfo::exists(QStringLiteral("/dev/nvidia0")))
        parts << QStringLiteral("nvidia0:") +
                     firstLine(QStringLiteral("/proc/driver/nvidia/version"));
    // Must come before the cache time is added, since gather() takes a non-empty string to mean
    // that there is a GPU device.
    if (parts.isEmpty())
        return {};
    const QFileInfo loaderCache(QStringLiteral("/etc/ld.so.cache"));
    parts << QString::number(loaderCache.lastModified().toMSecsSinceEpoch());
    return parts.join(u' ');
}

Facts gather(const Preferences& preferences) {
    Facts facts;
    facts.forced = qgetenv("TAVUNE_RENDERER");
    // Being set is enough, even to an empty value.
    facts.qtChosen = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
                     qEnvironmentVariableIsSet("QMLSCENE_DEVICE") ||
                     qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    facts.libglAlwaysSoftware = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    facts.galliumDriver = qgetenv("GALLIUM_DRIVER");
    facts.devices = devices();
    facts.gpuDevice = !facts.devices.isEmpty();
    try {
        facts.preferred = preferences.value(prefkeys::renderer).value_or(QString());
        facts.keptDevices = preferences.value(prefkeys::rendererDevices).value_or(QString());
        // Read last, so a failure in any of the three reads leaves it unset and decide() does not
        // rely on a half-read answer.
        if (const std::optional<QString> kept = preferences.value(prefkeys::rendererAccelerated))
            facts.keptAccelerated = *kept == u"true";
    } catch (const PlatformError& e) {
        // Decided without them; the window's own start reports the file.
        qCWarning(lcRenderer) << "the preferences could not be read:" << e.what();
    }
    if (!facts.forced.isEmpty() && !named(QString::fromLatin1(facts.forced)))
        qCWarning(lcRenderer) << "TAVUNE_RENDERER is neither \"software\" nor \"opengl\":"
                              << facts.forced;
    return facts;
}

void keep(Preferences& preferences, const QString& devices, bool accelerated) {
    try {
        preferences.setValue(prefkeys::rendererDevices, devices);
        preferences.setValue(prefkeys::rendererAccelerated,
                             accelerated ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (const PlatformError& e) {
        qCWarning(lcRenderer) << "the graphics driver's answer could not be kept:" << e.what();
    }
}

void apply(Choice choice) {
    switch (choice) {
    case Choice::Software:
        // Qt's X11 platform otherwise loads the GL driver (Mesa's, with LLVM:
        // some 50 MB) as it starts, whether a window draws with it or not.
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        break;
    case Choice::OpenGL:
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        break;
    case Choice::Qt:
        // Nothing is called, so the variables that gather() found keep their effect.
        break;
    }
}

} // namespace renderer
