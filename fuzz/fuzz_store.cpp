// _openStore over any stored values: each input is written into the store's
// file as the text of the seven cache keys (see storedvalues.h), then the
// controller loads them. A value of the wrong shape must end in the general
// notice, never in a crash.

#include "fuzzapp.h"
#include "storedvalues.h"
#include "support/await.h"
#include "support/controllerharness.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace {

// A stored value the player cannot read is neither the disk's fault nor the
// server's.
const QString kActionFailed = QStringLiteral("Не удалось выполнить действие. Попробуй снова.");

ControllerHarness* harness = nullptr;
sqlite3* db = nullptr;
sqlite3_stmt* upsert = nullptr;
sqlite3_stmt* dropKey = nullptr;

void check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void run(sqlite3_stmt* statement) {
    check(sqlite3_step(statement));
    check(sqlite3_reset(statement));
    check(sqlite3_clear_bindings(statement));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzApp(argc, argv);
    // The demo account: the first start has made its store and tables.
    harness = new ControllerHarness;
    harness->start();
    const QByteArray file = (harness->demoDir() + QStringLiteral("/library.sqlite")).toUtf8();
    check(sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr));
    check(sqlite3_busy_timeout(db, 5000));
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO cached_items (key, value) VALUES (?1, ?2) "
                             "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                             -1, &upsert, nullptr));
    check(sqlite3_prepare_v2(db, "DELETE FROM cached_items WHERE key = ?1", -1, &dropKey, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto values =
        storedValues(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QByteArray key = cacheKeys()[qsizetype(i)].toUtf8();
        sqlite3_stmt* statement = values[i] ? upsert : dropKey;
        check(sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT));
        if (values[i])
            check(sqlite3_bind_text(statement, 2, values[i]->constData(), int(values[i]->size()),
                                    SQLITE_TRANSIENT));
        run(statement);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));

    AppController& c = *harness->controller();
    try {
        await(c._openStore());
    } catch (...) {
        // What initialize and the account switches show for it.
        const QString notice = AppController::explain(std::current_exception());
        FUZZ_CHECK_SEEING(notice == kActionFailed, notice);
        return 0;
    }
    FUZZ_CHECK(c.store != nullptr);
    if (values[0]) {
        // Every stored track was read, none lost or made up.
        FUZZ_CHECK(c.tracks.size() == qsizetype(Json::parse(*values[0]).toArray().size()));
    }
    FUZZ_CHECK(c.suggestions.size() <= 24);
    return 0;
}
