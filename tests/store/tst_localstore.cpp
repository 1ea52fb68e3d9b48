/*
 * Checks LocalStore against real SQLite files, with a temporary folder that init() makes before a
 * test and cleanup() removes after it. Operations are coroutine tasks, which await() drives on the
 * test thread's event loop, and fails() turns a thrown StoreError into a bool. Some tests hold
 * several tasks before awaiting them, because they check that the order of the calls decides the
 * result. What reached the disk is examined from outside the store, through RawDb or a fingerprint
 * of the folder, and damage is planted the same way.
 */
#include "store/localstore.h"
#include "support/await.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

namespace {

// A second, plain connection to the same file, for looking at what the store
// wrote and for getting in its way.
class RawDb {
public:
    // Creates the file when it is missing, so a test can open this connection before the store has
    // made its database, as the locking test does.
    explicit RawDb(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    // Closing works because rows() finalizes its statement before it returns; sqlite3_close
    // refuses a connection that still has open statements.
    ~RawDb() { sqlite3_close(m_db); }

    // Returns each result row as text, whatever the column type, so expected values are written as
    // strings: an integer 1 compares as "1". Only the first statement in sql is run.
    QList<QStringList> rows(const char* sql) {
        QList<QStringList> out;
        sqlite3_stmt* s = nullptr;
        // A query that does not compile is a mistake in the test itself, so the process is aborted
        // with SQLite's message.
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            qFatal("%s: %s", sql, sqlite3_errmsg(m_db));
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                // The text belongs to SQLite and lasts only until the next step or finalize, so it
                // is copied into a QString at once. A null pointer stands for SQL NULL and becomes
                // "<null>", which keeps it apart from an empty string.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                row << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            out << row;
        }
        sqlite3_finalize(s);
        return out;
    }
    // Runs one or more statements separated by semicolons, stopping at the first error, and
    // returns SQLite's result code for the caller to compare.
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db = nullptr;
};

// Hashes the names and contents of the files directly in the folder. Two equal results mean that
// no file was changed, added, renamed or removed, which also catches a journal left beside the
// database.
QByteArray fingerprint(const QString& folder) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDir dir(folder);
    // Sorting by name fixes the order in which data enters the hash; without it, equal folders
    // could give different results.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        hash.addData(name.toUtf8());
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
    }
    return hash.result().toHex();
}

// Runs one store operation and says whether it failed with a StoreError.
bool fails(QCoro::Task<>&& task) {
    // Only StoreError counts as the expected failure. Any other exception passes through to the
    // test, so a wrong error type is not mistaken for a refusal.
    try {
        await(std::move(task));
        return false;
    } catch (const StoreError&) {
        return true;
    }
}

// Takes tasks that carry a value, which is dropped. For a Task<> both overloads match and the
// compiler prefers the plain function above.
template <typename T> bool fails(QCoro::Task<T>&& task) {
    try {
        (void)await(std::move(task));
        return false;
    } catch (const StoreError&) {
        return true;
    }
}

// Replaces what the file held. A failed open or a short write aborts the run, since the test would
// go on with the wrong input.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers compare
// with content that is not empty.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stored as compact text, {"enabled":true} or {"enabled":false}, which is the exact form the
// payload comparisons and acknowledge() calls below use.
Json likeBody(bool enabled) {
    return Json(JsonObject{{QStringLiteral("enabled"), Json(enabled)}});
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so no database
// is carried from one to the next.
class TestLocalStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString folder() const { return m_dir->path(); }
    // Has to be the name the store gives its database, because RawDb and the file checks reach the
    // same file through it.
    QString file() const { return QDir(folder()).filePath(QStringLiteral("library.sqlite")); }

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    void createsTheSchemaAtTheFirstStatement() {
        auto store = LocalStore::open(folder());
        QVERIFY(!QFile::exists(file())); // binding touches nothing
        // The first operation is what creates the file and its tables. A key that was never
        // written reads as an empty optional, not as an error.
        QVERIFY(!await(store->read(QStringLiteral("tracks"))).has_value());
        await(store->close());
        store.reset();

        // Opened after the store is closed and destroyed, so the schema is read from what it left
        // on disk.
        RawDb db(file());
        QCOMPARE(db.rows("PRAGMA user_version"), QList<QStringList>{{"1"}});
        QCOMPARE(LocalStore::allSchemaEntities, QStringList({"cached_items", "pending_actions"}));
        // Tables in creation order, and no index beyond the two primary keys.
        QCOMPARE(db.rows("SELECT type, name FROM sqlite_master ORDER BY rowid"),
                 (QList<QStringList>{{"table", "cached_items"},
                                     {"index", "sqlite_autoindex_cached_items_1"},
                                     {"table", "pending_actions"},
                                     {"index", "sqlite_autoindex_pending_actions_1"}}));
        // cid, name, type, notnull, default, pk
        QCOMPARE(db.rows("PRAGMA table_info(cached_items)"),
                 (QList<QStringList>{{"0", "key", "TEXT", "1", "<null>", "1"},
                                     {"1", "value", "TEXT", "1", "<null>", "0"}}));
        // Each inner list is one column of the table. The first has pk "1" and is the primary key;
        // all four are NOT NULL and have no default.
        QCOMPARE(db.rows("PRAGMA table_info(pending_actions)"),
                 (QList<QStringList>{{"0", "id", "TEXT", "1", "<null>", "1"},
                                     {"1", "method", "TEXT", "1", "<null>", "0"},
                                     {"2", "route", "TEXT", "1", "<null>", "0"},
                                     {"3", "payload", "TEXT", "1", "<null>", "0"}}));
        // Ordinary rowid tables.
        QCOMPARE(db.rows("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%WITHOUT ROWID%'"),
                 QList<QStringList>{{"0"}});
    }

    void readsBackWhatWasWritten_data() {
        QTest::addColumn<QByteArray>("json");
        // Key "b" stands before "a" on purpose: the text is compared byte for byte, so sorting the
        // keys while storing would fail this row.
        QTest::newRow("object") << QByteArray(R"({"b":1,"a":[true,null,"x"]})");
        QTest::newRow("array") << QByteArray(R"([{"id":"t"},2.5])");
        QTest::newRow("string") << QByteArray(R"("Привет")");
        QTest::newRow("number") << QByteArray("0.45");
        QTest::newRow("bool") << QByteArray("false");
        QTest::newRow("null") << QByteArray("null");
        // Spread over many overflow pages of the file.
        QByteArray large = "[";
        // The comma goes before every element but the first, giving ["0","1",...] without spaces,
        // the compact form that dump() must reproduce.
        for (int i = 0; i < 200'000; ++i)
            large += (i ? ",\"" : "\"") + QByteArray::number(i) + "\"";
        QTest::newRow("3 MB") << large + "]";
    }
    void readsBackWhatWasWritten() {
        QFETCH(QByteArray, json);
        auto store = LocalStore::open(folder());
        await(store->write(QStringLiteral("k"), Json::parse(json)));
        // The optional tells a missing row from a stored JSON null: the "null" data row must come
        // back with a value that dumps as null.
        const std::optional<Json> back = await(store->read(QStringLiteral("k")));
        QVERIFY(back.has_value());
        QCOMPARE(back->dump(), json);
    }

    void writeReplacesTheRowInPlace() {
        auto store = LocalStore::open(folder());
        await(store->write(QStringLiteral("discovery"), Json(0.3)));
        await(store->write(QStringLiteral("discovery"), Json(0.7)));
        QCOMPARE(await(store->read(QStringLiteral("discovery")))->toDouble(), 0.7);
        store.reset();
        // Exactly one row may remain for the key. A second insert would show up here even if
        // read() happened to return the newer value.
        QCOMPARE(RawDb(file()).rows("SELECT key, value FROM cached_items"),
                 (QList<QStringList>{{"discovery", "0.7"}}));
    }

    void refusesValuesThatAreNotPlainJson() {
        auto store = LocalStore::open(folder());
        await(store->write(QStringLiteral("stats"), Json(1)));
        // JSON has no form for NaN, so a body containing it cannot be stored. It sits inside an
        // object to show that nested values are checked too.
        const Json bad(JsonObject{{QStringLiteral("listened_seconds"), Json(std::nan(""))}});
        QVERIFY(fails(store->write(QStringLiteral("stats"), bad)));
        QVERIFY(fails(store->enqueue("event-1", "POST", "/api/events", bad)));
        // The refused write must leave the earlier value 1 in place, and the refused action must
        // not appear in the queue.
        QCOMPARE(await(store->read(QStringLiteral("stats")))->toInt64(), 1);
        QVERIFY(await(store->pending()).isEmpty());
    }

    void upsertKeepsThePlaceInTheQueue() {
        auto store = LocalStore::open(folder());
        await(store->enqueue("like-7", "PUT", "/api/tracks/7/like", likeBody(true)));
        await(store->enqueue("hide-7", "PUT", "/api/tracks/7/hide", likeBody(true)));
        // Same id as the first action with a new payload. The queue stays at two entries: like-7
        // is still first, now with enabled false, and hide-7 is still second.
        await(store->enqueue("like-7", "PUT", "/api/tracks/7/like", likeBody(false)));
        const QList<PendingAction> queue = await(store->pending());
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue[0].id, QStringLiteral("like-7"));
        QCOMPARE(queue[0].method, QStringLiteral("PUT"));
        QCOMPARE(queue[0].route, QStringLiteral("/api/tracks/7/like"));
        QCOMPARE(queue[0].payload, QStringLiteral(R"({"enabled":false})"));
        QCOMPARE(queue[1].id, QStringLiteral("hide-7"));
    }

    // The writes and actions of one edit are stored together, in their turn
    // and in their order; when one of them fails, none of them is. Its
    // actions follow the queue's rules: a replaced one keeps its place.
    void anEditIsStoredWholeOrNotAtAll() {
        auto store = LocalStore::open(folder());
        await(store->enqueue("like-1", "PUT", "/api/tracks/1/like", likeBody(true)));
        await(store->write(QStringLiteral("hidden"), Json(JsonArray{Json("2")})));

        // The step that throws comes last, so the write and the action before it have to be undone
        // or never applied. It throws a StoreError because fails() lets other types through.
        LocalStore::Edit failing;
        failing.write(QStringLiteral("hidden"), Json(JsonArray{}))
            .enqueue("hide-2", "PUT", "/api/tracks/2/hide", likeBody(false))
            .writeEncoded(QStringLiteral("tracks"), []() -> Json { throw StoreError("no"); });
        QVERIFY(fails(store->commit(std::move(failing))));
        // All three parts are checked: "hidden" keeps its old list, the queue holds just like-1,
        // and "tracks" was not created.
        QCOMPARE(await(store->read(QStringLiteral("hidden")))->dump(), QByteArray(R"(["2"])"));
        QCOMPARE(await(store->pending()).size(), 1);
        QVERIFY(!await(store->read(QStringLiteral("tracks"))));

        LocalStore::Edit edit;
        // hide-2 is added before like-1 is replaced, yet like-1 must come out first, because it
        // was already in the queue when the edit began.
        edit.enqueue("hide-2", "PUT", "/api/tracks/2/hide", likeBody(false))
            .write(QStringLiteral("hidden"), Json(JsonArray{}))
            .enqueue("like-1", "PUT", "/api/tracks/1/like", likeBody(false));
        QCoro::Task<> committing = store->commit(std::move(edit));
        // Called after the edit, so it reads what the edit stored.
        const std::optional<Json> hidden = await(store->read(QStringLiteral("hidden")));
        // Awaited after the read so that an error from the commit would still surface in this
        // test.
        await(std::move(committing));
        QCOMPARE(hidden->dump(), QByteArray("[]"));
        const QList<PendingAction> queue = await(store->pending());
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue[0].id, QStringLiteral("like-1"));
        QCOMPARE(queue[0].payload, QStringLiteral(R"({"enabled":false})"));
        QCOMPARE(queue[1].id, QStringLiteral("hide-2"));
    }

    void acknowledgeDeletesOnlyAMatchingPayload() {
        auto store = LocalStore::open(folder());
        await(store->enqueue("like-1", "PUT", "/api/tracks/1/like", likeBody(true)));
        await(store->enqueue("mix-m", "PUT", "/api/playlists/m",
                             Json(JsonObject{{"track_ids", JsonArray{Json("a")}}})));
        // A snapshot of what a sender would have taken from the queue; later changes to the store
        // do not alter it.
        const QList<PendingAction> inFlight = await(store->pending());

        // The user changes the mix while its request is on the way.
        await(store->enqueue("mix-m", "PUT", "/api/playlists/m",
                             Json(JsonObject{{"track_ids", JsonArray{Json("a"), Json("b")}}})));
        // like-1 still has the payload in the snapshot and is deleted. For mix-m the snapshot says
        // ["a"] while the queue now holds ["a","b"], so the newer edit stays to be sent.
        for (const PendingAction& a : inFlight)
            await(store->acknowledge(a.id, a.payload));
        // An id that is not in the queue is no error: the call deletes nothing and does not throw.
        await(store->acknowledge("like-404", R"({"enabled":true})"));

        const QList<PendingAction> left = await(store->pending());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].id, QStringLiteral("mix-m"));
        QCOMPARE(left[0].payload, QStringLiteral(R"({"track_ids":["a","b"]})"));
    }

    // Every operation is posted when it is called: a write nobody waits for
    // still comes before a read called after it, and a thousand operations
    // issued back to back complete in the order they were issued.
    void statementsRunInTheOrderOfIssue() {
        auto store = LocalStore::open(folder());
        QList<int> completed;
        // Takes the task by value so that it lives in the coroutine's own frame while suspended.
        // QCoro tasks start at once and run on when the returned task is dropped, so the loop
        // below need not keep them.
        auto note = [&completed](QCoro::Task<> task, int i) -> QCoro::Task<> {
            co_await task;
            completed.append(i);
        };
        for (int i = 0; i < 1000; ++i) {
            // Odd numbers enqueue and even ones write, so both kinds of operation alternate and
            // must share one order.
            if (i % 2)
                note(store->enqueue(QStringLiteral("event-%1").arg(i), "POST", "/api/events",
                                    Json(JsonObject{{"n", Json(i)}})),
                     i);
            else
                note(store->write(QStringLiteral("events"), Json(i)), i);
        }
        // The last even number below 1000 is 998, so that is the value a read issued after the
        // loop must see.
        const std::optional<Json> last = await(store->read(QStringLiteral("events")));
        QCOMPARE(last->toInt64(), 998);
        // Gives the event loop time to resume coroutines that have not yet appended their number;
        // the order is compared once all 1000 are there.
        QTRY_COMPARE(completed.size(), 1000);
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(completed[i], i);
        const QList<PendingAction> queue = await(store->pending());
        QCOMPARE(queue.size(), 500);
        // Entry k came from the odd number 2k + 1: the first is event-1 and the last, with k =
        // 499, is event-999.
        for (int k = 0; k < 500; ++k)
            QCOMPARE(queue[k].id, QStringLiteral("event-%1").arg(2 * k + 1));
    }

    // A value made on the store's thread takes its turn among the operations
    // called around it; what its maker throws fails that write alone.
    void anEncodedWriteTakesItsTurn() {
        auto store = LocalStore::open(folder());
        const QString key = QStringLiteral("tracks");
        QThread* madeOn = nullptr;
        // None of the tasks is awaited until all six operations have been issued, so their order
        // can come only from the calls.
        QCoro::Task<> first = store->write(key, Json(1));
        QCoro::Task<> second = store->writeEncoded(key, [&madeOn] {
            madeOn = QThread::currentThread();
            return Json(2);
        });
        QCoro::Task<std::optional<Json>> between = store->read(key);
        QCoro::Task<> failing =
            store->writeEncoded(key, []() -> Json { throw std::runtime_error("cannot encode"); });
        QCoro::Task<std::optional<Json>> afterFailure = store->read(key);
        QCoro::Task<> last = store->writeEncoded(key, [] { return Json(3); });
        // The read called between the two encoded writes sees 2, not the 1 before it or the 3
        // after it. Its completion also means the maker has run, so madeOn is set by the next
        // check.
        QCOMPARE(await(std::move(between))->toInt64(), 2);
        QVERIFY(madeOn != nullptr && madeOn != QThread::currentThread());
        // The maker's exception arrives with its own type, not wrapped in a StoreError.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(std::move(failing)));
        // The failed write left the row as it was, so the read after it still finds 2.
        QCOMPARE(await(std::move(afterFailure))->toInt64(), 2);
        await(std::move(last));
        QCOMPARE(await(store->read(key))->toInt64(), 3);
        await(std::move(first));
        await(std::move(second));
    }

    // A value decoded aside is read in its turn, and only decoded afterwards,
    // on a thread neither the caller's nor the store's; its failures reach
    // its caller alone.
    void aValueDecodedAsideIsReadInItsTurn() {
        auto store = LocalStore::open(folder());
        const QString key = QStringLiteral("events");
        JsonObject events;
        for (int i = 0; i < 2000; ++i)
            events.append(QStringLiteral("event-%1").arg(i), Json(JsonObject{{"n", Json(i)}}));
        await(store->write(key, Json(events)));
        await(store->write(QStringLiteral("hidden"), Json(JsonArray{})));
        // Cuts the stored text to an opening bracket, which does not parse. It is done past the
        // store because the store refuses to write invalid JSON.
        RawDb(file()).exec("UPDATE cached_items SET value = '[' WHERE key = 'hidden'");
        QThread* storeThread = nullptr;
        // A maker runs on the store's thread, so this write is a way to learn which thread that
        // is. It is awaited, so the pointer is set before it is used.
        await(store->writeEncoded(QStringLiteral("other"), [&storeThread] {
            storeThread = QThread::currentThread();
            return Json(0);
        }));

        // Atomic because the decoder sets it on another thread.
        std::atomic<QThread*> decodedOn = nullptr;
        QCoro::Task<std::optional<qsizetype>> aside =
            store->readDecodedAside(key, [&decodedOn](const Json& value) {
                decodedOn = QThread::currentThread();
                return qsizetype(value.toObject().size());
            });
        // Issued after the read but before that read is awaited. The expected 2000 entries show
        // that the read took the old value, while the read at the end must find 1.
        QCoro::Task<> replaced = store->write(key, Json(1));
        std::atomic<bool> decodedMissing = false;
        QCoro::Task<std::optional<int>> missing =
            store->readDecodedAside(QStringLiteral("absent"), [&decodedMissing](const Json&) {
                decodedMissing = true;
                return 0;
            });
        QCoro::Task<std::optional<int>> damaged =
            store->readDecodedAside(QStringLiteral("hidden"), [](const Json&) { return 0; });
        QCoro::Task<std::optional<int>> refused = store->readDecodedAside(
            key, [](const Json&) -> int { throw std::runtime_error("cannot decode"); });
        QCoro::Task<std::optional<Json>> after = store->read(key);

        QCOMPARE(await(std::move(aside)), std::optional<qsizetype>(2000));
        QVERIFY(decodedOn != nullptr && decodedOn != QThread::currentThread() &&
                decodedOn != storeThread);
        QCOMPARE(await(std::move(missing)), std::nullopt);
        // With no row there is nothing to decode, so the result is empty and the decoder is not
        // called.
        QVERIFY(!decodedMissing);
        // Text that does not parse gives a StoreError, while an exception from the decoder itself,
        // as in the next check, keeps its type.
        QVERIFY_THROWS_EXCEPTION(StoreError, await(std::move(damaged)));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(std::move(refused)));
        QCOMPARE(await(std::move(after))->toInt64(), 1);
        await(std::move(replaced));
    }

    void aFileOfAnotherVersionIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("userVersion"); // -1: write content as it is
        QTest::newRow("version 2") << QByteArray() << 2;
        // Any negative number but -1 would do, as -1 is the mark for raw content.
        QTest::newRow("negative version") << QByteArray() << -1000;
        QTest::newRow("not SQLite") << QByteArray("this is a text file, not a database\n") << -1;
        QTest::newRow("damaged header")
            << QByteArray("SQLite format 3\0garbage", 24).repeated(200) << -1;
    }
    void aFileOfAnotherVersionIsLeftAlone() {
        QFETCH(QByteArray, content);
        QFETCH(int, userVersion);
        if (userVersion == -1) {
            QFile f(file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        } else {
            // Builds a valid database with a table named like one of the store's, so it cannot be
            // refused as unreadable; the version the store itself writes is 1.
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(file()).constData(), &db);
            sqlite3_exec(db,
                         "CREATE TABLE cached_items (key TEXT NOT NULL, value TEXT NOT NULL, "
                         "PRIMARY KEY (key));",
                         nullptr, nullptr, nullptr);
            sqlite3_exec(db,
                         qPrintable(QStringLiteral("PRAGMA user_version = %1").arg(userVersion)),
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        // Taken before the store is opened, so even a side file created while looking at the
        // database would change the result.
        const QByteArray before = fingerprint(folder());

        auto store = LocalStore::open(folder());
        QVERIFY(fails(store->read(QStringLiteral("tracks"))));
        QVERIFY(fails(store->write(QStringLiteral("tracks"), Json(JsonArray{}))));
        QVERIFY(fails(store->enqueue("like-1", "PUT", "/api/tracks/1/like", likeBody(true))));
        QVERIFY(fails(store->pending()));
        QVERIFY(fails(store->acknowledge("like-1", R"({"enabled":true})")));
        // Still failing, not silently recovered, on a second try.
        QVERIFY(fails(store->read(QStringLiteral("tracks"))));
        await(store->close());
        store.reset();

        QCOMPARE(fingerprint(folder()), before);
    }

    // A file set aside takes the files SQLite keeps beside it along, under
    // a name that says when; a second one found in the same second gets a
    // name of its own.
    void settingAsideKeepsTheFileAndItsJournal() {
        // 07:45 at three hours ahead of UTC is 04:45 UTC. The name uses UTC, marked by Z, with
        // dashes in place of the colons.
        const QDateTime foundAt(QDate(2026, 12, 17), QTime(7, 45, 0), QTimeZone(3 * 3600));
        const QStringList suffixes = {"", "-wal", "-shm"};
        // Each file's content begins with its own suffix, such as "-walfirst", so files swapped
        // during the move would be noticed.
        for (const QString& suffix : suffixes)
            writeFile(file() + suffix, suffix.toUtf8() + "first");
        const QString aside = LocalStore::setAside(folder(), foundAt);
        QCOMPARE(aside, file() + ".damaged-2026-12-17T04-45-00Z");
        for (const QString& suffix : suffixes) {
            QVERIFY(!QFile::exists(file() + suffix));
            QCOMPARE(readFile(aside + suffix), suffix.toUtf8() + "first");
        }

        // Only the main file exists this time, so setting aside must also work without the files
        // beside it.
        writeFile(file(), "second");
        const QString again = LocalStore::setAside(folder(), foundAt);
        QCOMPARE(again, aside + "-2");
        QCOMPARE(readFile(again), QByteArray("second"));
        QCOMPARE(readFile(aside), QByteArray("first"));
    }

    // The queue of a truncated file is read as far as its pages go, and
    // follows the new store's own actions in its old order; an action that
    // could not be sent any more is left behind.
    void salvagedActionsKeepTheirOrder() {
        {
            // The inner block destroys the store before its file is altered and cut below.
            auto store = LocalStore::open(folder());
            for (int i = 0; i < 5; ++i)
                await(store->enqueue(QStringLiteral("like-%1").arg(i), "PUT",
                                     QStringLiteral("/api/tracks/%1/like").arg(i),
                                     likeBody(i % 2)));
            // Replaces the true payload of like-1 with false. Its expected place after salvage is
            // still between like-0 and like-2.
            await(store->enqueue("like-1", "PUT", "/api/tracks/1/like", likeBody(false)));
            // A large value written after the queue makes the file long, so the cut below can take
            // off almost half and still leave the actions readable.
            await(store->write(QStringLiteral("tracks"), Json(QString(64 * 1024, u'x'))));
        }
        QCOMPARE(RawDb(file()).exec("UPDATE pending_actions SET payload = '{' WHERE id = 'like-3'"),
                 SQLITE_OK);
        QFile f(file());
        QVERIFY(f.resize(f.size() / 2 + 123));
        const QString aside = LocalStore::setAside(folder(), QDateTime::currentDateTimeUtc());

        auto store = LocalStore::open(folder());
        // Queued before the salvage, so it must stay ahead of everything recovered from the old
        // file.
        await(store->enqueue("hide-9", "PUT", "/api/tracks/9/hide", likeBody(true)));
        // Five actions were stored, and like-3 has a payload that is not JSON, which leaves four
        // to recover.
        QCOMPARE(await(store->salvagePending(aside)), qsizetype(4));
        QStringList queue;
        for (const PendingAction& a : await(store->pending()))
            queue << a.id + ' ' + a.payload;
        QCOMPARE(queue, QStringList({R"(hide-9 {"enabled":true})", R"(like-0 {"enabled":false})",
                                     R"(like-1 {"enabled":false})", R"(like-2 {"enabled":false})",
                                     R"(like-4 {"enabled":false})"}));
    }

    // Another program holds the file: operations fail after a short wait
    // instead of hanging, and the store works again once the lock is gone.
    void aLockedFileFailsUntilReleased() {
        // The lock is in place before the store runs its first statement, so even opening the
        // database has to cope with it.
        RawDb other(file());
        QCOMPARE(
            other.exec(
                "CREATE TABLE elsewhere (x); BEGIN EXCLUSIVE; INSERT INTO elsewhere VALUES (1);"),
            SQLITE_OK);

        auto store = LocalStore::open(folder());
        QVERIFY(fails(store->read(QStringLiteral("tracks"))));
        QVERIFY(fails(store->write(QStringLiteral("tracks"), Json(JsonArray{}))));

        QCOMPARE(other.exec("COMMIT"), SQLITE_OK);
        // The same store object is used again: a failure caused by the lock must not stick, unlike
        // a file of the wrong version, which goes on failing.
        await(store->write(QStringLiteral("discovery"), Json(0.5)));
        QCOMPARE(await(store->read(QStringLiteral("discovery")))->toDouble(), 0.5);
    }

    void aReadOnlyFileRefusesWrites() {
        // Root may write whatever the permission bits say, so the writes would succeed and the
        // test would prove nothing.
        if (geteuid() == 0)
            QSKIP("file permissions do not bind root");
        {
            auto store = LocalStore::open(folder());
            await(store->write(QStringLiteral("discovery"), Json(0.5)));
        }
        QFile::setPermissions(file(), QFile::ReadOwner);
        // Without write permission on the folder SQLite cannot create a journal there. The execute
        // bit stays because files inside cannot be reached without it.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray before = fingerprint(folder());
        {
            auto store = LocalStore::open(folder());
            QVERIFY(fails(store->write(QStringLiteral("discovery"), Json(0.9))));
            QVERIFY(fails(store->enqueue("like-1", "PUT", "/api/tracks/1/like", likeBody(true))));
        }
        QCOMPARE(fingerprint(folder()), before);
        // Write permission has to come back before cleanup(), or the temporary folder could not
        // delete the file inside it.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void aDamagedValueFailsItsReadOnly() {
        {
            auto store = LocalStore::open(folder());
            await(store->write(QStringLiteral("hidden"), Json(JsonArray{Json("a")})));
            await(store->write(QStringLiteral("mixes"), Json(JsonArray{})));
        }
        // Leaves an array that is never closed. Reading this key must fail, while "mixes" in the
        // same table must still be readable.
        RawDb(file()).exec("UPDATE cached_items SET value = '[\"a\",' WHERE key = 'hidden'");
        auto store = LocalStore::open(folder());
        QVERIFY(fails(store->read(QStringLiteral("hidden"))));
        QVERIFY(await(store->read(QStringLiteral("mixes"))).has_value());
    }

    void everyOperationFailsAfterClose() {
        auto store = LocalStore::open(folder());
        await(store->write(QStringLiteral("k"), Json(1)));
        await(store->close());
        // After close() an operation must fail with a StoreError and not quietly open the file
        // again, though the key was stored before.
        QVERIFY(fails(store->read(QStringLiteral("k"))));
        QVERIFY(fails(store->write(QStringLiteral("k"), Json(2))));
        QVERIFY(fails(store->pending()));
    }

    void survivesReopening() {
        {
            // The store is destroyed at the end of this block without close(); what was awaited
            // has to be in the file regardless.
            auto store = LocalStore::open(folder());
            await(store->write(QStringLiteral("hidden"), Json(JsonArray{Json("t1")})));
            await(store->enqueue("hide-t1", "PUT", "/api/tracks/t1/hide", likeBody(true)));
        }
        auto store = LocalStore::open(folder());
        QCOMPARE(await(store->read(QStringLiteral("hidden")))->dump(), QByteArray(R"(["t1"])"));
        QCOMPARE(await(store->pending()).size(), 1);
    }
};

// Provides a main() with a QCoreApplication, which the event loops in await() need, and no GUI.
// The moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLocalStore)
#include "tst_localstore.moc"
