#pragma once

#include "controller/platform.h"

#include <QMap>

// An in-memory secure store; `reachable = false` makes every call fail as a
// locked or missing keyring does.
class FakeSecretStore final : public SecretStore {
public:
    QMap<QString, QString> entries;
    bool reachable = true;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        check();
        if (!entries.contains(key))
            co_return std::nullopt;
        co_return entries.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        check();
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        check();
        entries.remove(key);
        co_return;
    }

private:
    void check() const {
        if (!reachable)
            throw PlatformError("the keyring cannot be reached");
    }
};
