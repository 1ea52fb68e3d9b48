#include "platform/filepicker.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include <memory>

namespace {

// Tells when a dialog of Qt Quick closes, and how.
class DialogOutcome : public QObject {
    Q_OBJECT

public:
    explicit DialogOutcome(QObject* dialog) {
        connect(dialog, SIGNAL(accepted()), this, SLOT(accept()));
        connect(dialog, SIGNAL(rejected()), this, SLOT(reject()));
    }

Q_SIGNALS:
    void closed(bool accepted);

private Q_SLOTS:
    void accept() { Q_EMIT closed(true); }
    void reject() { Q_EMIT closed(false); }
};

} // namespace

// The file-open dialog over the player's window, several files, audio
// extensions only: the desktop's own where the platform theme offers one
// (GTK's, KDE's), Qt Quick's otherwise, which in Qt 6.4 picks one file at a
// time. Made when asked for, so its module is loaded only then; the caller
// waits for it to close.
QCoro::Task<QStringList> pickWithDialog() {
    QWindow* window = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (qmlEngine(w) && (!window || w->isActive()))
            window = w;
    if (!window)
        throw PlatformError("no window to show the file dialog over");
    QQmlComponent component(qmlEngine(window));
    component.setData("import QtQuick.Dialogs\n"
                      "FileDialog {\n"
                      "    fileMode: FileDialog.OpenFiles\n"
                      "}\n",
                      QUrl());
    const QUrl music =
        QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    const std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
        {{QStringLiteral("parentWindow"), QVariant::fromValue(window)},
         {QStringLiteral("currentFolder"), music},
         {QStringLiteral("title"), QCoreApplication::translate("FilePicker", "Добавить музыку")},
         {QStringLiteral("nameFilters"),
          QStringList{QCoreApplication::translate(
              "FilePicker", "Аудио (*.flac *.wav *.mp3 *.m4a *.ogg *.opus *.aiff)")}}}));
    if (!dialog)
        throw PlatformError("the file dialog cannot be made: " +
                            component.errorString().toStdString());
    DialogOutcome outcome(dialog.get());
    QMetaObject::invokeMethod(dialog.get(), "open");
    const bool accepted = co_await qCoro(&outcome, &DialogOutcome::closed);
    QStringList files;
    if (accepted)
        for (const QUrl& url : dialog->property("selectedFiles").value<QList<QUrl>>())
            files << url.toLocalFile();
    co_return files;
}

#include "filepicker.moc"
