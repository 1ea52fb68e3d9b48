/*
 * Keeps secrets in a plain map for tests: each operation first checks `reachable` and then works
 * on `entries`, which a test can fill or inspect directly.
 */
#pragma once

#include "platform/platform.h"

#include <QMap>

// An in-memory secure store; `reachable = false` makes every call fail as a
// locked or missing keyring does.
class FakeSecretStore final : public SecretStore {
public:
    QMap<QString, QString> entries;
    bool reachable = true;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        check(KeyringError::Operation::Read);
        // A key that was not stored gives an empty optional, so callers can tell it apart from a
        // stored empty string.
        if (!entries.contains(key))
            co_return std::nullopt;
        co_return entries.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        check(KeyringError::Operation::Write);
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        check(KeyringError::Operation::Remove);
        entries.remove(key);
        co_return;
    }

private:
    void check(KeyringError::Operation operation) const {
        if (!reachable)
            throw KeyringError(operation, "the keyring cannot be reached");
    }
};
