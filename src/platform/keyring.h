#pragma once

#include "platform/platformerror.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <string>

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

// The keyring entry that holds the signed-in account's access token.
inline const QString kTokenKey = QStringLiteral("token");
