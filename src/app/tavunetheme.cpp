#include "tavunetheme.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickStyle>
#include <QResource>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavunePlugin)
Q_IMPORT_QML_PLUGIN(Tavune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tavune_GamesPlugin)

Q_LOGGING_CATEGORY(lcTheme, "tavune.theme")

void tavuneTheme() {
    QDirIterator fonts(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf")});
    while (fonts.hasNext()) {
        const QString file = fonts.next();
        // The fonts are stored in the program as they are, so the font
        // engine reads them where they lie; from the file's name Qt would
        // copy each whole font into memory (2 MB in all).
        const QResource resource(file);
        const int id = resource.compressionAlgorithm() == QResource::NoCompression
                           ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                 reinterpret_cast<const char*>(resource.data()), resource.size()))
                           : QFontDatabase::addApplicationFont(file);
        if (id < 0)
            qCWarning(lcTheme) << "cannot load the font" << file;
    }
    QFont font(QStringLiteral("Manrope"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    QQuickStyle::setStyle(QStringLiteral("Material"));
}
