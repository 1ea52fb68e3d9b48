#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>
#include <stdexcept>

// A failure of the machine the player runs on: preferences, the secure
// store, folders and files.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The secure credential store could not be reached (no Secret Service, a
// locked keyring) or refused the operation.
class KeyringError : public PlatformError {
public:
    enum class Operation { Read, Write, Remove };
    KeyringError(Operation operation, const std::string& what)
        : PlatformError(what)
        , m_operation(operation) {}
    [[nodiscard]] Operation operation() const { return m_operation; }

private:
    Operation m_operation;
};

// The secure credential store that keeps the access token.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Absent when the entry does not exist; throws KeyringError when the
    // store cannot be reached.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting an entry that does not exist is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The system keyring (Secret Service on Linux) through QtKeychain.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("tavune"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

// Preferences of string values in an INI file.
class Preferences {
public:
    // The default file of the user's configuration folder.
    Preferences();
    explicit Preferences(QString file);

    // Throws PlatformError when the file exists but cannot be read or parsed.
    [[nodiscard]] std::optional<QString> value(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);

    [[nodiscard]] const QString& file() const { return m_file; }

private:
    QString m_file;
};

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
