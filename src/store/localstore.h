#pragma once

#include "models/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// Any failure of the local store: SQLite's own errors, a file of an unknown
// schema version, a closed store.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& what, int code = 0)
        : std::runtime_error(what)
        , m_code(code) {}
    // A file of a schema version this player cannot open.
    static StoreError unknownVersion(const QString& path, int version);
    // SQLite's extended result code, 0 when the failure is not SQLite's.
    [[nodiscard]] int code() const { return m_code; }
    // The file itself is of no use to this player: damaged, not a database,
    // or of a schema version it cannot open. A full disk, a lock or missing
    // permissions are not: they pass, and the file is fine afterwards.
    [[nodiscard]] bool unusableFile() const;

private:
    int m_code;
    bool m_unknownVersion = false;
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
    class Connection;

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

    // Moves the store file of `folder`, with the files SQLite keeps beside
    // it, to a name of its own in the same folder that says when it was
    // found unusable: "library.sqlite.damaged-2026-12-17T07-45-00Z". The
    // next store opened there starts empty. No store may be open on the
    // file. Gives the new path of the file.
    static QString setAside(const QString& folder, const QDateTime& foundAt);

    QCoro::Task<std::optional<Json>> read(QString key);
    // Reads a key and turns its value into what `decode` makes of it on the
    // store's thread, so that large documents are never decoded on the
    // caller's. What `decode` throws is thrown where the result is awaited.
    template <typename Decode>
    auto readDecoded(QString key, Decode decode)
        -> QCoro::Task<std::optional<std::invoke_result_t<Decode&, const Json&>>>;
    // The same, but only the file is read in the store's turn: the text is
    // parsed and decoded on a background worker while the store goes on with
    // the operations called after it, so this one may complete after them.
    // For the large values read together at start-up.
    template <typename Decode>
    auto readDecodedAside(QString key, Decode decode)
        -> QCoro::Task<std::optional<std::invoke_result_t<Decode&, const Json&>>>;
    // The same with the stored text itself, for a value read without
    // building its whole document (Json::parseMembers). A JsonError from
    // `parse` is thrown as the StoreError of a value that is not JSON.
    template <typename Parse>
    auto readParsedAside(QString key, Parse parse)
        -> QCoro::Task<std::optional<std::invoke_result_t<Parse&, QByteArrayView>>>;
    // Runs `job` on the store's thread after every operation called before
    // it, and gives what it returns.
    template <typename Job> auto after(Job job) -> QCoro::Task<std::invoke_result_t<Job&>>;
    QCoro::Task<> write(QString key, Json value);
    // Writes what `encode` makes of the caller's data (a value, or its JSON
    // text), made on the store's thread in its turn, so that large documents
    // are never built on the caller's. What `encode` throws is thrown where
    // the write is awaited, and the stored value stays as it was.
    template <typename Encode> QCoro::Task<> writeEncoded(QString key, Encode encode);
    QCoro::Task<> enqueue(QString id, QString method, QString route, Json payload);

    // Writes and queued actions that are stored together or not at all,
    // whenever the program ends: the change of a like saved without its
    // queued action would be taken back by the server's older state.
    class Edit {
    public:
        Edit& write(QString key, Json value);
        // The value is made on the store's thread, as with writeEncoded.
        template <typename Encode> Edit& writeEncoded(QString key, Encode encode);
        Edit& enqueue(QString id, QString method, QString route, Json payload);
        [[nodiscard]] bool isEmpty() const { return m_steps.empty(); }

    private:
        friend class LocalStore;
        std::vector<std::function<void(Connection&)>> m_steps;
    };
    // Runs the edit's writes and enqueues in the order they were added, in
    // one transaction, in its turn among the other operations. When one of
    // them fails, nothing of the edit is stored.
    QCoro::Task<> commit(Edit edit);

    QCoro::Task<QList<PendingAction>> pending();
    // Deletes the queued action only while its payload is still the text that
    // pending() returned: a change made while it was in flight stays queued.
    QCoro::Task<> acknowledge(QString id, QString payload);
    // Moves an action the server refused for good out of the queue, in one
    // transaction: it is added to the list under the cache key `refusedKey`
    // with the status it got (in place of an earlier refusal of the same
    // identifier), and its row deleted under the same rule as acknowledge.
    // Gives how many the list holds now.
    QCoro::Task<qsizetype> setAsideRefused(PendingAction action, int status);
    static constexpr auto refusedKey = "refused";
    // The cache key of the player's queue and sound settings, as they were
    // last left.
    static constexpr auto playbackKey = "playback";
    // Queues the actions still readable in a file set aside (setAside), in
    // their order there, after those of this store, in one transaction in
    // its turn. Reading stops at the first damaged page of the old queue;
    // what came before it is kept. Gives how many were queued.
    QCoro::Task<qsizetype> salvagePending(QString damagedPath);
    QCoro::Task<> close();

    // Runs `job` on the workers that decode aside: for start-up work that
    // should hold up the window's thread as little as it can, as their
    // threads run below normal priority.
    template <typename Job> static auto runInBackground(Job job) {
        return QtConcurrent::run(background(), [job = std::move(job)]() mutable {
            lowerThreadPriority();
            return job();
        });
    }

private:
    explicit LocalStore(QString path);

    template <typename T> struct Reply;
    template <typename T, typename Job> Reply<T> post(Job job);
    static QThreadPool* background();
    static void lowerThreadPriority();
    static std::optional<Json> readOn(Connection& c, const QString& key);
    static std::optional<QByteArray> readTextOn(Connection& c, const QString& key);
    // The stored text of `key` as a value; a StoreError when it is not JSON.
    static Json parseText(const QString& key, QByteArrayView text);
    static StoreError notJson(const QString& key, const JsonError& e);
    static void writeOn(Connection& c, const QString& key, const Json& value);
    // Text that the encoder made as JSON, stored as it is.
    static void writeOn(Connection& c, const QString& key, const QByteArray& text);
    static void enqueueOn(Connection& c, const QString& id, const QString& method,
                          const QString& route, const Json& payload);

    QString m_path;
    // Receives the results on the caller's thread, one event per operation
    // in the order they were posted, so operations also complete in the
    // order they were called.
    QObject m_replies;
    QThread m_thread;
    QObject* m_worker = nullptr;
    std::unique_ptr<Connection> m_connection;
};

// The result of one posted operation, awaited on the caller's thread. The
// worker fills it in and posts the resumption; awaiting always suspends, so
// an operation whose result is already there still completes after the ones
// called before it.
template <typename T> struct LocalStore::Reply {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State {
        std::optional<Value> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> state;

    // Resumes the awaiting coroutine on the thread of `replies`, from any thread.
    static void complete(QObject* replies, std::shared_ptr<State> state) {
        QMetaObject::invokeMethod(
            replies,
            [state = std::move(state)] {
                if (state->waiter)
                    std::exchange(state->waiter, nullptr).resume();
            },
            Qt::QueuedConnection);
    }

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
    T await_resume() {
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*state->value);
    }
};

template <typename T, typename Job> LocalStore::Reply<T> LocalStore::post(Job job) {
    auto state = std::make_shared<typename Reply<T>::State>();
    Connection* connection = m_connection.get();
    QObject* replies = &m_replies;
    QMetaObject::invokeMethod(
        m_worker,
        [connection, state, replies, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    job(*connection);
                    state->value.emplace();
                } else {
                    state->value.emplace(job(*connection));
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            Reply<T>::complete(replies, std::move(state));
        },
        Qt::QueuedConnection);
    return Reply<T>{std::move(state)};
}

template <typename Decode>
auto LocalStore::readDecoded(QString key, Decode decode)
    -> QCoro::Task<std::optional<std::invoke_result_t<Decode&, const Json&>>> {
    using T = std::invoke_result_t<Decode&, const Json&>;
    auto future = post<std::optional<T>>(
        [key, decode = std::move(decode)](Connection& c) mutable -> std::optional<T> {
            const std::optional<Json> value = readOn(c, key);
            if (!value)
                return std::nullopt;
            return decode(*value);
        });
    co_return co_await future;
}

template <typename Decode>
auto LocalStore::readDecodedAside(QString key, Decode decode)
    -> QCoro::Task<std::optional<std::invoke_result_t<Decode&, const Json&>>> {
    return readParsedAside(key, [decode = std::move(decode)](QByteArrayView text) mutable {
        return decode(Json::parse(text));
    });
}

template <typename Parse>
auto LocalStore::readParsedAside(QString key, Parse parse)
    -> QCoro::Task<std::optional<std::invoke_result_t<Parse&, QByteArrayView>>> {
    using T = std::optional<std::invoke_result_t<Parse&, QByteArrayView>>;
    auto state = std::make_shared<typename Reply<T>::State>();
    Connection* connection = m_connection.get();
    QObject* replies = &m_replies;
    QMetaObject::invokeMethod(
        m_worker,
        [connection, state, replies, key, parse = std::move(parse)]() mutable {
            std::optional<QByteArray> text;
            try {
                text = readTextOn(*connection, key);
            } catch (...) {
                state->error = std::current_exception();
                Reply<T>::complete(replies, std::move(state));
                return;
            }
            runInBackground(
                [state, replies, key, text = std::move(text), parse = std::move(parse)]() mutable {
                    try {
                        state->value.emplace(text ? T(parse(QByteArrayView(*text))) : T());
                    } catch (const JsonError& e) {
                        state->error = std::make_exception_ptr(notJson(key, e));
                    } catch (...) {
                        state->error = std::current_exception();
                    }
                    // The text goes here, on the worker that used it.
                    text.reset();
                    Reply<T>::complete(replies, std::move(state));
                });
        },
        Qt::QueuedConnection);
    Reply<T> reply{std::move(state)};
    co_return co_await reply;
}

template <typename Encode> QCoro::Task<> LocalStore::writeEncoded(QString key, Encode encode) {
    auto future = post<void>(
        [key, encode = std::move(encode)](Connection& c) mutable { writeOn(c, key, encode()); });
    co_await future;
}

template <typename Encode>
LocalStore::Edit& LocalStore::Edit::writeEncoded(QString key, Encode encode) {
    m_steps.push_back([key = std::move(key), encode = std::move(encode)](Connection& c) mutable {
        writeOn(c, key, encode());
    });
    return *this;
}

template <typename Job> auto LocalStore::after(Job job) -> QCoro::Task<std::invoke_result_t<Job&>> {
    using T = std::invoke_result_t<Job&>;
    auto future = post<T>([job = std::move(job)](Connection&) mutable { return job(); });
    co_return co_await future;
}
