#pragma once

#include "models/json.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <optional>
#include <stdexcept>

// Any failure of the local store: SQLite's own errors, a file of an unknown
// schema version, a closed store.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& what, int code = 0)
        : std::runtime_error(what)
        , m_code(code) {}
    // SQLite's extended result code, 0 when the failure is not SQLite's.
    [[nodiscard]] int code() const { return m_code; }

private:
    int m_code;
};

struct CachedItem {
    QString key;
    QString value;
};

struct PendingAction {
    QString id;
    QString method;
    QString route;
    QString payload;
};

// The per-account SQLite file "library.sqlite": a key-value cache of JSON
// documents and the queue of changes still to be sent to the server.
//
// The connection lives on a worker thread of its own. Every operation is
// posted to it when called, runs after every operation called before it, and
// completes on the caller's (the UI) thread. JSON is encoded and decoded on
// the worker too, so the UI thread never waits on the file.
class LocalStore {
public:
    static constexpr int schemaVersion = 1;
    static const QStringList allSchemaEntities;
    static constexpr auto fileName = "library.sqlite";

    // Binds a store to folder/library.sqlite. The file is opened, created if
    // needed and its schema prepared when the first operation runs.
    static std::unique_ptr<LocalStore> open(const QString& folder);
    ~LocalStore();

    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    [[nodiscard]] const QString& path() const { return m_path; }

    QCoro::Task<std::optional<Json>> read(QString key);
    QCoro::Task<> write(QString key, Json value);
    QCoro::Task<> enqueue(QString id, QString method, QString route, Json payload);
    QCoro::Task<QList<PendingAction>> pending();
    // Deletes the queued action only while its payload is still the text that
    // pending() returned: a change made while it was in flight stays queued.
    QCoro::Task<> acknowledge(QString id, QString payload);
    QCoro::Task<> close();

    class Connection;

private:
    explicit LocalStore(QString path);

    template <typename T> struct Reply;
    template <typename T, typename Job> Reply<T> post(Job job);

    QString m_path;
    // Receives the results on the caller's thread, one event per operation
    // in the order they were posted, so operations also complete in the
    // order they were called.
    QObject m_replies;
    QThread m_thread;
    QObject* m_worker = nullptr;
    std::unique_ptr<Connection> m_connection;
};
