#pragma once

#include "platform/keyring.h"
#include "platform/platformerror.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Everything the controller takes from the machine, so tests can give it
// folders and stores of their own.
struct Platform {
    std::shared_ptr<SecretStore> secureStorage;
    std::shared_ptr<Preferences> preferences;
    // The per-user application-support folder of the program.
    QString supportDir;
    // Where "assets/audio/demo_<i>.wav" are found.
    QString assetDir;
    // Local wall-clock time; the system clock when empty.
    std::function<QDateTime()> now;
    // Asks the user for audio files to upload; empty when cancelled.
    std::function<QCoro::Task<QStringList>()> pickAudioFiles;

    static Platform system();
};
