#include "tavunetheme.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavunePlugin)
Q_IMPORT_QML_PLUGIN(Tavune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tavune_GamesPlugin)

Q_LOGGING_CATEGORY(lcTheme, "tavune.theme")

void tavuneTheme() {
    QDirIterator fonts(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf")});
    while (fonts.hasNext()) {
        const QString file = fonts.next();
        if (QFontDatabase::addApplicationFont(file) < 0)
            qCWarning(lcTheme) << "cannot load the font" << file;
    }
    QFont font(QStringLiteral("Manrope"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    QQuickStyle::setStyle(QStringLiteral("Material"));
}
