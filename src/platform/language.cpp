#include "platform/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

#include <memory>

Q_LOGGING_CATEGORY(lcLanguage, "tavune.language")

namespace {

struct Installed {
    QString code = language::russian;
    std::unique_ptr<QTranslator> ours;
    std::unique_ptr<QTranslator> qt;
};

Installed& installed() {
    static Installed state;
    return state;
}

std::unique_ptr<QTranslator> load(const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder)) {
        qCInfo(lcLanguage) << "no translation" << file << "in" << folder;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

} // namespace

namespace language {

QString known(const QString& code) {
    return code == english ? english : russian;
}

void use(const QString& code) {
    Installed& state = installed();
    state.code = known(code);
    for (std::unique_ptr<QTranslator>* translator : {&state.ours, &state.qt})
        if (*translator) {
            QCoreApplication::removeTranslator(translator->get());
            translator->reset();
        }
    // Russian needs its file too: the texts that show a count have their
    // plural forms there.
    state.ours = load(QStringLiteral("tavune_") + state.code, QStringLiteral(":/i18n"));
    // The catalogue of all of Qt's modules: the file dialog of Qt Quick as
    // well as the widgets' and the platform's texts.
    state.qt = load(QStringLiteral("qt_") + state.code,
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString current() {
    return installed().code;
}

} // namespace language
