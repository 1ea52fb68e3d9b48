#include "store/localstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sqlite3.h>
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <array>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <optional>
#include <variant>

Q_LOGGING_CATEGORY(lcStore, "tavune.store")

const QStringList LocalStore::allSchemaEntities = {QStringLiteral("cached_items"),
                                                   QStringLiteral("pending_actions")};

namespace {

// Asks for the large pages of a buffer about to be filled to be backed by
// huge pages where the system offers them on request: filling a value of
// tens of megabytes otherwise takes a page fault every 4 KB, which was most
// of the time its read took (20 MB: 76 → 18–38 ms here).
void preferHugePages([[maybe_unused]] char* data, [[maybe_unused]] qsizetype size) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = 2 << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(huge - 1);
    // Advice only: where it is not taken, the pages come as usual.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Resets a cached statement when its user is done, so no read transaction or
// lock outlives the operation, whichever way it ends.
class ActiveStatement {
public:
    explicit ActiveStatement(sqlite3_stmt* s)
        : m_s(s) {}
    ~ActiveStatement() {
        sqlite3_reset(m_s);
        sqlite3_clear_bindings(m_s);
    }
    ActiveStatement(const ActiveStatement&) = delete;
    ActiveStatement& operator=(const ActiveStatement&) = delete;
    operator sqlite3_stmt*() const { return m_s; }

private:
    sqlite3_stmt* m_s;
};

enum Query : std::size_t {
    FindItem,
    WriteItem,
    EnqueueAction,
    PendingActions,
    AcknowledgeAction,
    QueryCount,
};

constexpr std::array<const char*, QueryCount> kQueries = {
    "SELECT rowid FROM cached_items WHERE key = ?1",
    // An upsert keeps the row, and with it the rowid that orders the queue.
    "INSERT INTO cached_items (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
    "INSERT INTO pending_actions (id, method, route, payload) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (id) DO UPDATE SET method = excluded.method, route = excluded.route, "
    "payload = excluded.payload",
    "SELECT id, method, route, payload FROM pending_actions ORDER BY rowid",
    "DELETE FROM pending_actions WHERE id = ?1 AND payload = ?2",
};

constexpr const char* kCreateCachedItems =
    "CREATE TABLE IF NOT EXISTS cached_items ("
    "key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key))";
constexpr const char* kCreatePendingActions =
    "CREATE TABLE IF NOT EXISTS pending_actions ("
    "id TEXT NOT NULL, method TEXT NOT NULL, route TEXT NOT NULL, payload TEXT NOT NULL, "
    "PRIMARY KEY (id))";

QString columnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(s, column));
}

// An action read from a damaged file is queued again only when it is one
// that can be sent: one whose payload is no longer JSON would stop every
// synchronisation at it.
bool canBeSent(const PendingAction& a) {
    if (a.id.isEmpty() || a.method.isEmpty() || !a.route.startsWith(u'/'))
        return false;
    try {
        return Json::parse(a.payload.toUtf8()).isObject();
    } catch (const JsonError&) {
        return false;
    }
}

// The queue of a file set aside, in its order, as far as it can be read.
QList<PendingAction> readPendingFrom(const QString& path) {
    QList<PendingAction> found;
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db.get(), 1);
        // A truncated file is shorter than its header says, which SQLite
        // otherwise refuses as a whole; this reads on through the pages that
        // are still there. It writes nothing.
        sqlite3_exec(db.get(), "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db.get(), kQueries[PendingActions], -1, &statement, nullptr);
        const Statement s(statement);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(s.get());
            if (rc != SQLITE_ROW)
                break;
            PendingAction a{columnText(s.get(), 0), columnText(s.get(), 1), columnText(s.get(), 2),
                            columnText(s.get(), 3)};
            if (canBeSent(a))
                found.append(std::move(a));
        }
    }
    if (rc != SQLITE_DONE)
        qCWarning(lcStore).nospace() << "reading the queue of " << path << " stopped after "
                                     << found.size() << " actions: " << sqlite3_errstr(rc);
    return found;
}

} // namespace

StoreError StoreError::unknownVersion(const QString& path, int version) {
    StoreError error(path.toStdString() + " has schema version " + std::to_string(version) +
                     ", which this player cannot open");
    error.m_unknownVersion = true;
    return error;
}

bool StoreError::unusableFile() const {
    const int primary = m_code & 0xff;
    return m_unknownVersion || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Owned by the LocalStore, touched only on its worker thread.
class LocalStore::Connection {
public:
    explicit Connection(QString path)
        : m_path(std::move(path)) {}
    ~Connection() { close(); }

    // Statements run between its making and commit() are stored together;
    // left without commit(), by an exception, nothing of them is.
    class Transaction {
    public:
        explicit Transaction(Connection& c)
            : m_c(c) {
            c.database();
            c.exec("BEGIN IMMEDIATE");
        }
        ~Transaction() {
            if (!m_committed)
                sqlite3_exec(m_c.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            m_c.exec("COMMIT");
            m_committed = true;
        }

    private:
        Connection& m_c;
        bool m_committed = false;
    };

    // The stored text of `key`, read straight into a buffer of its size: a
    // large value is not assembled in SQLite's memory first.
    std::optional<QByteArray> readText(const QString& key) {
        ActiveStatement s = statement(FindItem);
        const QByteArray k = key.toUtf8();
        bind(s, 1, k);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (rc != SQLITE_ROW)
            fail("read", rc);
        sqlite3_blob* raw = nullptr;
        const int opened = sqlite3_blob_open(m_db, "main", "cached_items", "value",
                                             sqlite3_column_int64(s, 0), 0, &raw);
        const std::unique_ptr<sqlite3_blob, decltype(&sqlite3_blob_close)> blob(
            raw, &sqlite3_blob_close);
        if (opened != SQLITE_OK)
            fail("read", opened);
        QByteArray text(sqlite3_blob_bytes(blob.get()), Qt::Uninitialized);
        preferHugePages(text.data(), text.size());
        const int read = sqlite3_blob_read(blob.get(), text.data(), int(text.size()), 0);
        if (read != SQLITE_OK)
            fail("read", read);
        return text;
    }

    void write(const QString& key, const Json& value) { writeText(key, encode(value)); }

    void writeText(const QString& key, const QByteArray& text) {
        ActiveStatement s = statement(WriteItem);
        const QByteArray k = key.toUtf8();
        bind(s, 1, k);
        bind(s, 2, text);
        stepDone(s, "write");
    }

    void enqueue(const PendingAction& a) {
        ActiveStatement s = statement(EnqueueAction);
        const QByteArray id = a.id.toUtf8();
        const QByteArray method = a.method.toUtf8();
        const QByteArray route = a.route.toUtf8();
        const QByteArray payload = a.payload.toUtf8();
        bind(s, 1, id);
        bind(s, 2, method);
        bind(s, 3, route);
        bind(s, 4, payload);
        stepDone(s, "enqueue");
    }

    QList<PendingAction> pending() {
        ActiveStatement s = statement(PendingActions);
        QList<PendingAction> out;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            out.append({columnText(s, 0), columnText(s, 1), columnText(s, 2), columnText(s, 3)});
        if (rc != SQLITE_DONE)
            fail("pending", rc);
        return out;
    }

    void acknowledge(const QString& id, const QString& payload) {
        ActiveStatement s = statement(AcknowledgeAction);
        const QByteArray i = id.toUtf8();
        const QByteArray p = payload.toUtf8();
        bind(s, 1, i);
        bind(s, 2, p);
        stepDone(s, "acknowledge");
    }

    void close() {
        for (auto& s : m_statements)
            s.reset();
        if (m_db) {
            const int rc = sqlite3_close(m_db);
            if (rc != SQLITE_OK)
                qCWarning(lcStore) << "closing" << m_path << "failed:" << sqlite3_errstr(rc);
            m_db = nullptr;
        }
        m_closed = true;
    }

    static QByteArray encode(const Json& value) {
        try {
            return value.dump();
        } catch (const JsonError& e) {
            throw StoreError(std::string("refusing to store a value that is not plain JSON: ") +
                             e.what());
        }
    }

private:
    [[noreturn]] void fail(const char* what, int rc) {
        std::string message = std::string(what) + " failed on " + m_path.toStdString() + ": " +
                              (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        throw StoreError(message, rc);
    }

    static void bind(sqlite3_stmt* s, int index, const QByteArray& text) {
        // The bytes outlive the step, so SQLite need not copy them.
        sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_STATIC);
    }

    void stepDone(sqlite3_stmt* s, const char* what) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            fail(what, rc);
    }

    ActiveStatement statement(Query q) {
        sqlite3* db = database();
        Statement& s = m_statements[q];
        if (!s) {
            sqlite3_stmt* raw = nullptr;
            const int rc =
                sqlite3_prepare_v3(db, kQueries[q], -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
            s.reset(raw);
            if (rc != SQLITE_OK)
                fail("prepare", rc);
        }
        return ActiveStatement(s.get());
    }

    void exec(const char* sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string message = std::string(sql) + ": " + (error ? error : sqlite3_errstr(rc));
            sqlite3_free(error);
            throw StoreError(message, rc);
        }
    }

    int userVersion() {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &raw, nullptr);
        Statement s(raw);
        if (rc != SQLITE_OK)
            fail("reading the schema version", rc);
        rc = sqlite3_step(s.get());
        if (rc != SQLITE_ROW)
            fail("reading the schema version", rc);
        return sqlite3_column_int(s.get(), 0);
    }

    // Opens the file on first use. A file that cannot be used is closed
    // again, so the next operation tries anew and fails the same way while the
    // cause lasts; nothing is ever written into a file of another version.
    sqlite3* database() {
        if (m_closed)
            throw StoreError("the store is closed");
        if (m_db)
            return m_db;
        const QByteArray path = QFile::encodeName(m_path);
        int rc = sqlite3_open_v2(path.constData(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        try {
            if (rc != SQLITE_OK)
                fail("opening", rc);
            sqlite3_extended_result_codes(m_db, 1);
            // Another process holding the file gets a moment before we give up;
            // this waits on the worker thread, never on the UI thread.
            sqlite3_busy_timeout(m_db, 2000);
            prepareSchema();
        } catch (...) {
            sqlite3_close(m_db);
            m_db = nullptr;
            throw;
        }
        return m_db;
    }

    void prepareSchema() {
        int version = userVersion();
        if (version != 0 && version != schemaVersion)
            throw StoreError::unknownVersion(m_path, version);
        // Write-ahead logging: one write of the new pages and one sync per
        // commit, and readers never block the writer.
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = FULL");
        // Values are documents read and written whole, the large ones
        // straight between the file and a buffer of their size: pages kept
        // between operations are seldom used again, and the default 2 MB of
        // them stayed resident after start-up.
        exec("PRAGMA cache_size = -256");
        if (version == schemaVersion)
            return;
        exec("BEGIN IMMEDIATE");
        try {
            // Another process may have prepared the file while we waited.
            version = userVersion();
            if (version == 0) {
                exec(kCreateCachedItems);
                exec(kCreatePendingActions);
                exec("PRAGMA user_version = 1");
            } else if (version != schemaVersion) {
                throw StoreError::unknownVersion(m_path, version);
            }
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    QString m_path;
    sqlite3* m_db = nullptr;
    bool m_closed = false;
    std::array<Statement, QueryCount> m_statements;
};

// ------------------------------------------------------------------ LocalStore

std::unique_ptr<LocalStore> LocalStore::open(const QString& folder) {
    return std::unique_ptr<LocalStore>(
        new LocalStore(QDir(folder).filePath(QString::fromLatin1(fileName))));
}

QString LocalStore::setAside(const QString& folder, const QDateTime& foundAt) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(fileName));
    // The journal files first: a write-ahead log left beside a new file of
    // the old name would be taken as part of it.
    const QStringList suffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                  QStringLiteral("-journal"), QString()};
    const QString stamp = foundAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    const auto taken = [&suffixes](const QString& name) {
        return std::any_of(suffixes.cbegin(), suffixes.cend(),
                           [&name](const QString& s) { return QFileInfo::exists(name + s); });
    };
    for (int n = 2; taken(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    QStringList moved;
    for (const QString& suffix : suffixes) {
        if (!QFileInfo::exists(path + suffix))
            continue;
        if (!QFile::rename(path + suffix, aside + suffix)) {
            // Half moved, the file would lose its log: put back what went.
            for (const QString& back : std::as_const(moved))
                QFile::rename(aside + back, path + back);
            throw StoreError("cannot move " + (path + suffix).toStdString() + " aside");
        }
        moved << suffix;
    }
    return aside;
}

LocalStore::LocalStore(QString path)
    : m_path(std::move(path))
    , m_worker(new QObject)
    , m_connection(std::make_unique<Connection>(m_path)) {
    m_thread.setObjectName(QStringLiteral("LocalStore"));
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

LocalStore::~LocalStore() {
    // Posted last, so every statement issued before runs first.
    Connection* connection = m_connection.get();
    QMetaObject::invokeMethod(
        m_worker,
        [connection] {
            connection->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
    // Decodings handed to the background workers report to m_replies; they
    // are all handed over by now, and end within moments.
    background()->waitForDone();
}

QThreadPool* LocalStore::background() {
    // Never destroyed: a decoding may still run when the program ends.
    static QThreadPool* const pool = new QThreadPool();
    return pool;
}

void LocalStore::lowerThreadPriority() {
#ifdef Q_OS_LINUX
    // On Linux a thread has a niceness of its own; only raising it needs no
    // privilege, and the pool's threads do only this kind of work.
    // A little: the niceness weighs against every other program too, not
    // only against the window's thread. At 10 the store's start-up load took
    // 1.6-2.1 s beside two busy programs (0.26-0.45 s at 0); at 4, 0.28-0.65
    // s there, while the window still drew its first frame as soon as at 10
    // on an idle machine (305 ms against 294 ms; 366 ms at 0).
    static thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        setpriority(PRIO_PROCESS, 0, 4);
    }
#endif
}

// Each operation posts its statement before its first suspension point, so
// statements run in the order the operations were called.

QCoro::Task<std::optional<Json>> LocalStore::read(QString key) {
    auto future = post<std::optional<Json>>([key](Connection& c) { return readOn(c, key); });
    co_return co_await future;
}

std::optional<Json> LocalStore::readOn(Connection& c, const QString& key) {
    const std::optional<QByteArray> text = c.readText(key);
    if (!text)
        return std::nullopt;
    return parseText(key, *text);
}

std::optional<QByteArray> LocalStore::readTextOn(Connection& c, const QString& key) {
    return c.readText(key);
}

Json LocalStore::parseText(const QString& key, QByteArrayView text) {
    try {
        return Json::parse(text);
    } catch (const JsonError& e) {
        throw notJson(key, e);
    }
}

StoreError LocalStore::notJson(const QString& key, const JsonError& e) {
    return StoreError("the cached value of \"" + key.toStdString() + "\" is not JSON: " + e.what());
}

QCoro::Task<> LocalStore::write(QString key, Json value) {
    auto future = post<void>([key, value](Connection& c) { c.write(key, value); });
    co_await future;
}

void LocalStore::writeOn(Connection& c, const QString& key, const Json& value) {
    c.write(key, value);
}

void LocalStore::writeOn(Connection& c, const QString& key, const QByteArray& text) {
    c.writeText(key, text);
}

QCoro::Task<> LocalStore::enqueue(QString id, QString method, QString route, Json payload) {
    auto future = post<void>([=](Connection& c) { enqueueOn(c, id, method, route, payload); });
    co_await future;
}

void LocalStore::enqueueOn(Connection& c, const QString& id, const QString& method,
                           const QString& route, const Json& payload) {
    c.enqueue({id, method, route, QString::fromUtf8(Connection::encode(payload))});
}

LocalStore::Edit& LocalStore::Edit::write(QString key, Json value) {
    m_steps.push_back([key = std::move(key), value = std::move(value)](Connection& c) {
        writeOn(c, key, value);
    });
    return *this;
}

LocalStore::Edit& LocalStore::Edit::enqueue(QString id, QString method, QString route,
                                            Json payload) {
    m_steps.push_back([=](Connection& c) { enqueueOn(c, id, method, route, payload); });
    return *this;
}

QCoro::Task<> LocalStore::commit(Edit edit) {
    auto future = post<void>([steps = std::move(edit.m_steps)](Connection& c) {
        Connection::Transaction transaction(c);
        for (const auto& step : steps)
            step(c);
        transaction.commit();
    });
    co_await future;
}

QCoro::Task<QList<PendingAction>> LocalStore::pending() {
    auto future = post<QList<PendingAction>>([](Connection& c) { return c.pending(); });
    co_return co_await future;
}

QCoro::Task<> LocalStore::acknowledge(QString id, QString payload) {
    auto future = post<void>([id, payload](Connection& c) { c.acknowledge(id, payload); });
    co_await future;
}

QCoro::Task<qsizetype> LocalStore::setAsideRefused(PendingAction action, int status) {
    auto future = post<qsizetype>([action, status](Connection& c) {
        const QString key = QString::fromLatin1(refusedKey);
        Connection::Transaction transaction(c);
        const std::optional<Json> stored = readOn(c, key);
        // One entry an identifier, the latest refused, as in the queue.
        JsonArray refused;
        if (stored && stored->isArray())
            for (const Json& entry : stored->toArray())
                if (entry[u"id"].toString() != action.id)
                    refused.push_back(entry);
        JsonObject entry;
        entry.append(QStringLiteral("id"), action.id);
        entry.append(QStringLiteral("method"), action.method);
        entry.append(QStringLiteral("route"), action.route);
        entry.append(QStringLiteral("payload"), action.payload);
        entry.append(QStringLiteral("status"), status);
        refused.push_back(Json(std::move(entry)));
        const auto count = qsizetype(refused.size());
        c.write(key, Json(std::move(refused)));
        c.acknowledge(action.id, action.payload);
        transaction.commit();
        return count;
    });
    co_return co_await future;
}

QCoro::Task<qsizetype> LocalStore::salvagePending(QString damagedPath) {
    auto future = post<qsizetype>([damagedPath](Connection& c) {
        const QList<PendingAction> found = readPendingFrom(damagedPath);
        Connection::Transaction transaction(c);
        for (const PendingAction& a : found)
            c.enqueue(a);
        transaction.commit();
        return found.size();
    });
    co_return co_await future;
}

QCoro::Task<> LocalStore::close() {
    auto future = post<void>([](Connection& c) { c.close(); });
    co_await future;
}
