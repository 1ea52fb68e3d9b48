/*
 * Checks ListeningHistory against the general Json document. The same text is read both ways, and
 * what the history writes, converts and looks up must match what Json gives. The rows are small
 * edits of one model event, each marked with whether it should count as well formed. Further tests
 * grow histories event by event to check order, replacement, untouched copies, shared track ids
 * and lookup by id text. The last one checks the time conversions against QDateTime.
 */
#include "models/history.h"

#include <QDateTime>
#include <QTest>
#include <QUuid>

namespace {

// Compact, with the fields in the order a well-formed event needs. The rows below edit it by exact
// substrings such as "30.5" or ".250Z", so a change here must keep those substrings present and
// occurring once.
const QByteArray kEvent = R"({"id":"e1","track_id":"t1","listened_seconds":30.5,)"
                          R"("skipped":false,"played_at":"2026-12-01T10:00:00.250Z"})";

// The stored text of one event "e1" whose value is `value`.
QByteArray one(const QByteArray& value) {
    // The value goes in raw, without quotes, so one("null") gives {"e1":null} and a row can put
    // any JSON here.
    return R"({"e1":)" + value + "}";
}

// An event's id in the player's UUID form, and the same in capitals.
const QByteArray kUuid = "0f8e2a6c-4b1d-4e7a-9c3f-a5b6c7d8e9f0";
// Equal to kUuid as a UUID but not as text, which shows whether ids are compared by their
// characters.
const QByteArray kUuidCapitals = "0F8E2A6C-4B1D-4E7A-9C3F-A5B6C7D8E9F0";

// The stored text of one event `id` whose value is `value`.
QByteArray oneAs(const QByteArray& id, const QByteArray& value) {
    return "{\"" + id + "\":" + value + "}";
}

// Works on its own copy of the event, so kEvent stays as it is. Every occurrence of `from` is
// replaced, so `from` has to be specific enough to match once.
QByteArray withField(QByteArray event, const QByteArray& from, const QByteArray& to) {
    // Without a match the event would come back unchanged and the row would test the plain kEvent
    // under another name. Q_ASSERT catches this in debug builds only.
    Q_ASSERT(event.contains(from));
    return event.replace(from, to);
}

// Gives an event that counts as well formed: `seconds` is a double, the time has milliseconds and
// a Z, and `id` is to be the same text the event is stored under.
Json listenEvent(const QString& id, const QString& trackId, double seconds) {
    return Json(JsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("track_id"), trackId},
                           {QStringLiteral("listened_seconds"), seconds},
                           {QStringLiteral("skipped"), false},
                           {QStringLiteral("played_at"), "2026-12-01T10:00:00.000Z"}});
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whatever shape a stored event has, the history reads and writes the
    // text as the whole document would be; only events of the checkpoint's
    // own shape are held as fields.
    void readsAndWritesAsTheDocument_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("a checkpoint's event") << one(kEvent) << true;
        // After C++ unescaping the id is é"1 and the track ends in \1, so both need JSON escapes
        // when written back. The time is the first instant of year 1, the lowest year accepted
        // here.
        QTest::newRow("skipped, unicode and escapes")
            << QByteArray("{\"é\\\"1\":{\"id\":\"é\\\"1\",\"track_id\":\"трек\\\\1\","
                          "\"listened_seconds\":1.0,\"skipped\":true,"
                          "\"played_at\":\"0001-01-01T00:00:00.000Z\"}}")
            << true;
        // 1964 is a leap year, so this is its day 366, and the instant is a negative count of
        // milliseconds since 1970.
        QTest::newRow("before 1970, on the last day of a leap year")
            << one(withField(kEvent, "2026-12-01T10:00:00.250Z", "1964-12-31T23:59:59.999Z"))
            << true;
        QTest::newRow("year 9999") << one(withField(kEvent, "2026-12-01", "9999-12-31")) << true;
        // The kind of number matters, not its value: 30 is an integer and makes the event not well
        // formed, while 3e1 in the next row is a double and passes.
        QTest::newRow("seconds written as an integer")
            << one(withField(kEvent, "30.5", "30")) << false;
        QTest::newRow("seconds with an exponent") << one(withField(kEvent, "30.5", "3e1")) << true;
        // A valid time, but a held instant is written with milliseconds, so 10:00:00Z would come
        // back as 10:00:00.000Z. Such an event has to keep its own text.
        QTest::newRow("a time without milliseconds")
            << one(withField(kEvent, ":00.250Z", ":00Z")) << false;
        QTest::newRow("a time with an offset")
            << one(withField(kEvent, ".250Z", ".250+02:00")) << false;
        QTest::newRow("an empty time")
            << one(withField(kEvent, "2026-12-01T10:00:00.250Z", "")) << false;
        // Neither this nor hour 24 may be carried over into the next day, because the time written
        // back would then differ from the one read.
        QTest::newRow("a leap second") << one(withField(kEvent, "10:00:00", "23:59:60")) << false;
        QTest::newRow("hour 24") << one(withField(kEvent, "10:00:00", "24:00:00")) << false;
        QTest::newRow("year 0") << one(withField(kEvent, "2026-12-01", "0000-12-01")) << false;
        // 2024 has a 29 February, so the day must be checked against the month's real length, not
        // just against 31.
        QTest::newRow("30 February") << one(withField(kEvent, "2026-12-01", "2024-02-30")) << false;
        QTest::newRow("a lowercase z") << one(withField(kEvent, ".250Z", ".250z")) << false;
        QTest::newRow("another id inside")
            << one(withField(kEvent, R"("id":"e1")", R"("id":"e2")")) << false;
        QTest::newRow("a number for a track") << one(withField(kEvent, R"("t1")", "7")) << false;
        QTest::newRow("fields in another order")
            << one(R"({"track_id":"t1","id":"e1","listened_seconds":30.5,"skipped":false,)"
                   R"("played_at":"2026-12-01T10:00:00.250Z"})")
            << false;
        QTest::newRow("a field missing")
            << one(withField(kEvent, R"(,"skipped":false)", "")) << false;
        QTest::newRow("a field more")
            << one(withField(kEvent, "Z\"}", "Z\",\"x\":[1,{}]}")) << false;
        QTest::newRow("not an object") << one("[1,null]") << false;
        QTest::newRow("a UUID for an id")
            << oneAs(kUuid, withField(kEvent, R"("e1")", '"' + kUuid + '"')) << true;
        QTest::newRow("a UUID for the id of another shape")
            << oneAs(kUuid, withField(kEvent, "30.5", "30")) << false;
        QTest::newRow("a UUID in capitals")
            << oneAs(kUuidCapitals, withField(kEvent, R"("e1")", '"' + kUuidCapitals + '"'))
            << true;
        // Still 36 characters with four dashes, but the first dash is one place late. The event is
        // well formed all the same: an id need not be a UUID, it only has to come back exactly as
        // it was.
        QTest::newRow("a UUID with a dash out of place")
            << oneAs("0f8e2a6c4-b1d-4e7a-9c3f-a5b6c7d8e9f0",
                     withField(kEvent, R"("e1")", R"("0f8e2a6c4-b1d-4e7a-9c3f-a5b6c7d8e9f0")"))
            << true;
        // Key and inner id are the same UUID in different case. They differ as text, so the event
        // can't be held under one id without losing one of the spellings.
        QTest::newRow("an id inside that differs from the UUID")
            << oneAs(kUuid, withField(kEvent, R"("e1")", '"' + kUuidCapitals + '"')) << false;
        QTest::newRow("null") << one("null") << false;
    }
    void readsAndWritesAsTheDocument() {
        QFETCH(QByteArray, text);
        QFETCH(bool, wellFormed);
        const std::optional<ListeningHistory> history = ListeningHistory::parse(text);
        QVERIFY(history);
        const Json whole = Json::parse(text);
        // Compared with dump() and not with the input, since a number such as 3e1 need not be
        // written the way it was read.
        QCOMPARE(history->toText(), whole.dump());
        QCOMPARE(history->toJson().dump(), whole.dump());
        // The second way in, from an object already parsed, must end in the same text as parsing
        // directly.
        QCOMPARE(ListeningHistory(whole.toObject()).toText(), whole.dump());
        QCOMPARE(history->size(), std::size_t(1));
        // A failing QCOMPARE in here returns from the lambda only. The failure is recorded, but
        // the rest of the test still runs.
        history->forEach([&](const ListeningEvent& e) {
            QCOMPARE(e.wellFormed(), wellFormed);
            QCOMPARE(e.id(), whole.toObject().begin()->first);
            // Also runs for the rows whose value is an array or null, so a field lookup on those
            // must give a Json whose toString() matches trackId().
            QCOMPARE(e.trackId(), whole.toObject().begin()->second[u"track_id"].toString());
            QCOMPARE((*history)[e.id()].dump(), whole.toObject().begin()->second.dump());
        });
    }

    void readsWhatTheDocumentReads_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("empty") << QByteArray(" { } ") << QByteArray("{}");
        QTest::newRow("spaces") << QByteArray(" {\"e1\" :\n" + kEvent + "\t} ") << one(kEvent);
        // As any object read: the first place, the last value.
        QTest::newRow("a repeated id") << QByteArray(R"({"a":1,"e1":2,"b":3,"e1":)" + kEvent + "}")
                                       << QByteArray(R"({"a":1,"e1":)" + kEvent + R"(,"b":3})");
        // The first value, 1, is odd and the last is well formed. The event keeps its first place,
        // before b, and takes the last value.
        QTest::newRow("a repeated UUID")
            << QByteArray("{\"" + kUuid + R"(":1,"b":2,")" + kUuid +
                          "\":" + withField(kEvent, R"("e1")", '"' + kUuid + '"') + "}")
            << QByteArray("{\"" + kUuid + "\":" + withField(kEvent, R"("e1")", '"' + kUuid + '"') +
                          R"(,"b":2})");
        // The other way round: a well-formed event gives way to a plain 5, so nothing of its old
        // fields may remain, and e2 still comes second.
        QTest::newRow("a repeated id, the last one odd")
            << QByteArray(R"({"e1":)" + kEvent + R"(,"e2":4,"e1":5})")
            << QByteArray(R"({"e1":5,"e2":4})");
    }
    void readsWhatTheDocumentReads() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        QCOMPARE(Json::parse(text).dump(), written);
        QCOMPARE(ListeningHistory::parse(text)->toText(), written);
    }

    void otherTextIsRefused() {
        // Valid JSON that is not an object gives an empty optional. Broken text throws instead,
        // even when it starts as an array, as "[1,]" below does, so the syntax is checked whatever
        // the top-level value is.
        QVERIFY(!ListeningHistory::parse("[]"));
        QVERIFY(!ListeningHistory::parse(" 3 "));
        for (const QByteArray& text : {QByteArray(""), QByteArray("{"), QByteArray(R"({"e1":1,})"),
                                       QByteArray(R"({"e1":1} x)"), QByteArray(R"({"e1" 1})"),
                                       QByteArray("[1,]"), QByteArray(R"({e1:1})")}) {
            QVERIFY_THROWS_EXCEPTION(JsonError, Json::parse(text));
            QVERIFY_THROWS_EXCEPTION(JsonError, ListeningHistory::parse(text));
        }
    }

    // A checkpoint replaces the event of its id in its place or adds one at
    // the end; copies taken before are untouched, across the blocks the
    // history is held in.
    void withReplacesOrAdds() {
        ListeningHistory history;
        std::vector<ListeningHistory> taken;
        for (int i = 0; i < 2100; ++i) {
            const QString id = QStringLiteral("e%1").arg(i);
            history = history.with(id, listenEvent(id, "t", 1.0));
            // i counts from 0, so the copies hold 1024, 1025 and 2100 events, the first two lying
            // on either side of the step from e1023 to e1024.
            if (i == 1023 || i == 1024 || i == 2099)
                taken.push_back(history);
        }
        QCOMPARE(history.size(), std::size_t(2100));
        QVERIFY(history.isSameAs(taken.back()));
        const ListeningHistory before = history;
        for (const int i : {0, 1023, 1024, 2099}) {
            const QString id = QStringLiteral("e%1").arg(i);
            // Gives 0.5, 1023.5, 1024.5 and 2099.5. None equals the 1.0 of the other events, and
            // all are exact in binary, so the plain comparisons below are reliable.
            history = history.with(id, listenEvent(id, "t", i + 0.5));
        }
        // The size is unchanged by replacing, so it can't tell the two apart; isSameAs has to.
        QVERIFY(!history.isSameAs(before));
        QCOMPARE(history.size(), std::size_t(2100));
        QStringList order;
        std::vector<double> changed;
        history.forEach([&](const ListeningEvent& e) {
            QVERIFY(e.wellFormed());
            order << e.id();
            if (e.listenedSeconds() != 1.0)
                changed.push_back(e.listenedSeconds());
        });
        QCOMPARE(order.size(), 2100);
        QCOMPARE(order[1024], QStringLiteral("e1024"));
        QCOMPARE(order.last(), QStringLiteral("e2099"));
        QCOMPARE(changed, (std::vector<double>{0.5, 1023.5, 1024.5, 2099.5}));
        QCOMPARE(before[u"e1024"][u"listened_seconds"].toDouble(), 1.0);
        QCOMPARE(history[u"e1024"][u"listened_seconds"].toDouble(), 1024.5);
        QCOMPARE(taken[0].size(), std::size_t(1024));
        QCOMPARE(taken[1].size(), std::size_t(1025));
        QVERIFY(!taken[0].contains(u"e1024"));
        QVERIFY(taken[1].contains(u"e1024"));
        // Looking up an unknown id gives a null Json and does not throw.
        QCOMPARE(history[u"missing"].type(), Json::Type::Null);

        // What the history writes reads back as the same history.
        const QByteArray text = history.toText();
        QCOMPARE(ListeningHistory::parse(text)->toText(), text);
        QCOMPARE(Json::parse(text).toObject().size(), std::size_t(2100));
    }

    // Events read together hold one copy of each track id (years of history
    // name the same few thousand tracks), also when a repeated event id
    // takes its last value; an event added later holds its own.
    void eventsReadTogetherShareTrackIds() {
        const auto event = [](const char* id, const char* track) {
            return withField(withField(kEvent, R"("id":"e1")", QByteArray(R"("id":")") + id + "\""),
                             R"("track_id":"t1")", QByteArray(R"("track_id":")") + track + "\"");
        };
        // e1 comes twice, first with t1 and then with t2. The result is e1, e2, e3 with tracks t2,
        // t2, t1.
        const QByteArray text = "{\"e1\":" + event("e1", "t1") + ",\"e2\":" + event("e2", "t2") +
                                ",\"e3\":" + event("e3", "t1") + ",\"e1\":" + event("e1", "t2") +
                                "}";
        const std::optional<ListeningHistory> parsed = ListeningHistory::parse(text);
        QVERIFY(parsed);
        const ListeningHistory read(Json::parse(text).toObject());
        for (const ListeningHistory& history : {*parsed, read}) {
            std::vector<const ListeningEvent*> events;
            // The pointers are used after forEach has returned, so it must hand out the events the
            // history itself holds, not temporaries. They stay good while `history` lives
            // unchanged.
            history.forEach([&](const ListeningEvent& e) { events.push_back(&e); });
            QCOMPARE(events.size(), std::size_t(3));
            QCOMPARE(events[0]->id(), QStringLiteral("e1"));
            QCOMPARE(events[0]->trackId(), QStringLiteral("t2"));
            QCOMPARE(events[1]->trackId(), QStringLiteral("t2"));
            QCOMPARE(events[2]->trackId(), QStringLiteral("t1"));
            // Equal data pointers show that both strings share one buffer; comparing the texts
            // would pass for separate copies too.
            QCOMPARE(events[0]->trackId().constData(), events[1]->trackId().constData());

            const ListeningHistory more = history.with("e4", listenEvent("e4", "t1", 2.5));
            QCOMPARE(more[u"e4"][u"track_id"].toString(), QStringLiteral("t1"));
            QCOMPARE(ListeningHistory::parse(more.toText())->toText(), more.toText());
            QCOMPARE(more.toJson().dump(), more.toText());
        }
    }

    // The ids a checkpoint makes are found by their text, in the same form
    // only, as the history grows and replaces events.
    void uuidIdsAreFoundByTheirText() {
        ListeningHistory history;
        QStringList ids;
        for (int i = 0; i < 1500; ++i) {
            ids << QUuid::createUuid().toString(QUuid::WithoutBraces);
            history = history.with(ids.last(), listenEvent(ids.last(), "t", 1.0));
        }
        // Replaces the fourth event, so the size stays 1500 and the order below must still be the
        // order of adding.
        history = history.with(ids[3], listenEvent(ids[3], "t", 2.0));
        QCOMPARE(history.size(), std::size_t(1500));
        QCOMPARE(history[ids[3]][u"listened_seconds"].toDouble(), 2.0);
        QCOMPARE(history[ids[1499]][u"id"].toString(), ids[1499]);
        // toString() gives lowercase digits, so the capitals name the same UUID in another text
        // and must not be found. Nor may the first 35 of its 36 characters.
        QVERIFY(!history.contains(ids[3].toUpper()));
        QVERIFY(!history.contains(ids[3].first(35)));
        QStringList order;
        history.forEach([&](const ListeningEvent& e) { order << e.id(); });
        QCOMPARE(order, ids);
        const QByteArray text = history.toText();
        QCOMPARE(Json::parse(text).dump(), text);
        QCOMPARE(ListeningHistory::parse(text)->toText(), text);
        QCOMPARE(history.toJson().dump(), text);
    }

    // The time form a checkpoint writes reads back to the same instant and
    // is written back as it was, over the whole range of years.
    void timesReadBackExactly() {
        // -1 is 1969-12-31T23:59:59.999Z, where rounding towards zero instead of down would give
        // the wrong second and day. The two largest in size are the first millisecond of year 1
        // and the last of year 9999.
        for (const qint64 msecs :
             {qint64(0), qint64(-1), qint64(1'765'000'000'123), qint64(-62'135'596'800'000),
              qint64(253'402'300'799'999), qint64(951'782'400'000) /* 2000-02-29 */}) {
            QByteArray text;
            ListeningEvent::writeTime(text, msecs);
            QCOMPARE(ListeningEvent::parseTime(QString::fromLatin1(text)), msecs);
            // QDateTime serves as an independent reference, so a mistake made alike in writeTime
            // and parseTime would still show.
            const QDateTime expected = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
            QCOMPARE(text, expected.toString(Qt::ISODateWithMs).toLatin1());
        }
    }
};

// Supplies a main() with a QCoreApplication, so the test needs no display. The .moc include below
// is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
