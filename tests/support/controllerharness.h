#pragma once

#include "audio/mpvplayer.h"
#include "audio/tavuneaudio.h"
#include "controller/appcontroller.h"
#include "support/fakesecretstore.h"

#include <QTemporaryDir>

#include <memory>

// The one audio engine of a test process, made on first use.
TavuneAudio* testAudio();

// A controller over folders of its own: a fresh application-support folder,
// a preferences file, a fake secure store, and the demo assets of the build.
class ControllerHarness {
public:
    ControllerHarness();
    // Stops the controller as the program does: dispose() is awaited.
    ~ControllerHarness();

    // A new controller over the same folders, preferences and secrets, as a
    // restart of the program would make.
    AppController& start();
    // The same controller, made but not yet initialised.
    AppController& create();
    void stop();

    [[nodiscard]] QString supportDir() const { return m_root.filePath(QStringLiteral("support")); }
    [[nodiscard]] QString demoDir() const { return supportDir() + QStringLiteral("/tavune/demo"); }
    [[nodiscard]] Preferences& preferences() { return *m_preferences; }
    [[nodiscard]] FakeSecretStore& secrets() { return *m_secrets; }
    // What a sign-in leaves behind, so the next start is in server mode.
    void saveAccount(const QString& server, const QString& username, const QString& token) {
        m_preferences->setValue(QStringLiteral("server"), server);
        m_preferences->setValue(QStringLiteral("username"), username);
        m_secrets->entries.insert(QStringLiteral("token"), token);
    }
    [[nodiscard]] QString preferencesFile() const {
        return m_root.filePath(QStringLiteral("preferences.ini"));
    }
    // Where the player finds "assets/audio/demo_<i>.wav"; tests may point it elsewhere.
    QString assetDir;
    // Stands in for the file dialog of uploads.
    std::function<QCoro::Task<QStringList>()> pickAudioFiles;
    // The controller's clock; the system's when empty.
    std::function<QDateTime()> now;

    [[nodiscard]] AppController* controller() const { return m_controller.get(); }

private:
    QTemporaryDir m_root;
    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<AppController> m_controller;
};
