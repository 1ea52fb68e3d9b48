/*
 * Starts, restarts and disposes an AppController over one set of folders, preferences and secrets,
 * while the audio engine is shared by the whole process.
 */
#include "support/controllerharness.h"
#include "support/await.h"

#include <QCoreApplication>

#include <clocale>

TavuneAudio* testAudio() {
    static MpvPlayer* player = [] {
        // libmpv requires the C numeric locale, so it is set before the player is made.
        std::setlocale(LC_NUMERIC, "C");
        return new MpvPlayer(QCoreApplication::instance());
    }();
    static TavuneAudio* audio = new TavuneAudio(player, QCoreApplication::instance());
    return audio;
}

ControllerHarness::ControllerHarness()
    : assetDir(QStringLiteral(TAVUNE_ASSET_ROOT))
    , m_preferences(std::make_shared<Preferences>(preferencesFile()))
    , m_secrets(std::make_shared<FakeSecretStore>()) {}

AppController& ControllerHarness::start() {
    create();
    await(m_controller->initialize());
    return *m_controller;
}

AppController& ControllerHarness::create() {
    // The old controller is disposed first, so two never work on the same folders at once.
    stop();
    Platform platform{m_secrets, m_preferences, supportDir(), assetDir, now, pickAudioFiles};
    m_controller = std::make_unique<AppController>(testAudio(), platform);
    return *m_controller;
}

ControllerHarness::~ControllerHarness() {
    stop();
}

void ControllerHarness::stop() {
    if (!m_controller)
        return;
    await(m_controller->dispose());
    m_controller.reset();
}
