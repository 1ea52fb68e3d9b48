/*
 * Fills the controller's in-memory library with synthetic data drawn from one seeded generator,
 * and separately writes that library into the controller's store. Tracks are made first, because
 * playlists and events pick their track ids from the finished list. The draws form a single
 * sequence, so adding, removing or moving one changes everything generated after it. Saving writes
 * whatever the controller holds at that moment, so filling has to come first.
 */
#include "largelibrary.h"

#include <QRandomGenerator>
#include <QUuid>

namespace {

const char* const kWords[] = {"night",  "river",  "dust",  "glass", "summer", "echo",
                              "north",  "velvet", "fire",  "ocean", "paper",  "signal",
                              "winter", "gold",   "smoke", "city",  "moon",   "static"};
const char* const kGenres[] = {"Rock", "Jazz", "Electronic", "Folk", "Hip-hop", "Classical"};

// An event id as the player makes them (a version 4 UUID in lowercase,
// without braces), from the seeded generator.
QString eventId(QRandomGenerator& random) {
    QUuid id(random.generate(), quint16(random.generate()), quint16(random.generate()),
             uchar(random.generate()), uchar(random.generate()), uchar(random.generate()),
             uchar(random.generate()), uchar(random.generate()), uchar(random.generate()),
             uchar(random.generate()), uchar(random.generate()));
    // The low 12 random bits stay and the top four become the version: 0xABCD turns into 0x4BCD.
    id.data3 = quint16((id.data3 & 0x0FFF) | 0x4000);
    // The top two bits become binary 10, the UUID variant: 0xFF turns into 0xBF.
    id.data4[0] = uchar((id.data4[0] & 0x3F) | 0x80);
    return id.toString(QUuid::WithoutBraces);
}

QString word(QRandomGenerator& random) {
    // The upper limit of bounded is exclusive, so the index stays inside the array whatever its
    // length.
    return QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]);
}

} // namespace

void fillLargeLibrary(AppController& c, quint32 seed) {
    QRandomGenerator random(seed);
    c.tracks.clear();
    c.mixes.clear();
    c.embeddings = JsonObject();
    for (int i = 0; i < 5000; ++i) {
        Track::Fields f;
        // Padded to five digits: index 42 gives track-00042.
        f.id = QStringLiteral("track-%1").arg(i, 5, 10, QLatin1Char('0'));
        f.title = word(random) + u' ' + word(random) + QStringLiteral(" %1").arg(i);
        f.artist = QStringLiteral("Artist %1").arg(random.bounded(600));
        f.album = word(random) + QStringLiteral(" album %1").arg(random.bounded(900));
        f.genre = QString::fromLatin1(kGenres[random.bounded(int(std::size(kGenres)))]);
        f.format = i % 4 == 0 ? QStringLiteral("FLAC") : QStringLiteral("MP3");
        f.durationSeconds = 120 + random.bounded(240);
        f.byteSize = 3'000'000 + random.bounded(40'000'000);
        // Liked indexes end in 0, so they also pass the i % 10 < 4 test below and each liked track
        // gets an embedding.
        f.liked = i % 10 == 0; // 500 liked
        c.tracks.append(Track(std::move(f)));
        // 2,000 embeddings of one model: the 500 liked tracks and 1,500 others.
        if (i % 10 < 4) {
            JsonArray values;
            values.reserve(512);
            // generateDouble gives [0, 1), so the values lie in [-1, 1): 0.75 becomes 0.5.
            for (int k = 0; k < 512; ++k)
                values.emplace_back(random.generateDouble() * 2 - 1);
            // The id is read back from the list because f was moved from above.
            c.embeddings.append(
                c.tracks.last().id(),
                Json(JsonObject{{"model", "clap-512"}, {"values", std::move(values)}}));
        }
    }
    for (int i = 0; i < 200; ++i) {
        QStringList ids;
        // 5 to 64 entries, drawn independently, so a playlist can hold the same track twice.
        const int size = 5 + random.bounded(60);
        for (int k = 0; k < size; ++k)
            ids.append(c.tracks[random.bounded(5000)].id());
        c.mixes.append(Mix(QStringLiteral("mix-%1").arg(i),
                           word(random) + QStringLiteral(" mix %1").arg(i), ids));
    }
    JsonObject events;
    for (int i = 0; i < 50000; ++i) {
        const QString id = eventId(random);
        // Days stop at 28 so that the date exists in every month. Each time is drawn on its own,
        // so the events are not in chronological order.
        events.append(id,
                      Json(JsonObject{
                          {"id", id},
                          {"track_id", c.tracks[random.bounded(5000)].id()},
                          {"listened_seconds", random.generateDouble() * 240},
                          {"skipped", random.bounded(5) == 0},
                          {"played_at", QStringLiteral("20%1-%2-%3T%4:00:00.000Z")
                                            .arg(23 + random.bounded(3))
                                            .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                                            .arg(1 + random.bounded(28), 2, 10, QLatin1Char('0'))
                                            .arg(random.bounded(24), 2, 10, QLatin1Char('0'))},
                      }));
    }
    c.events = ListeningHistory(events);
    // Runs last, once the tracks and the new history are in place, so that the statistics
    // saveLibrary writes belong to this library.
    c._localStats();
}

// The coroutine keeps only a reference to the controller, which must outlive it, and the store
// must be open since it is dereferenced at once. Each write is awaited before the next begins.
QCoro::Task<> saveLibrary(AppController& c) {
    LocalStore& s = *c.store;
    co_await c._persistTracks();
    JsonArray mixes;
    for (const Mix& m : std::as_const(c.mixes))
        mixes.push_back(m.toJson());
    const QString mixesKey = QStringLiteral("mixes");
    co_await s.write(mixesKey, Json(std::move(mixes)));
    const QString eventsKey = QStringLiteral("events");
    const ListeningHistory history = c.events;
    // The encoder captures its own copy of the history, so it does not go back to the controller
    // when it runs.
    const auto encode = [history] { return history.toText(); };
    QCoro::Task<> writing = s.writeEncoded(eventsKey, encode);
    co_await writing;
    const QString embeddingsKey = QStringLiteral("embeddings");
    co_await s.write(embeddingsKey, Json(c.embeddings));
    const QString statsKey = QStringLiteral("stats");
    co_await s.write(statsKey, Json(c.stats));
}
