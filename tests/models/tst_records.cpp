/*
 * Checks how library records are read from JSON and written back, and the helpers that compare
 * vectors and format times and sizes. Track gets the closest look: a complete object has one key
 * at a time replaced by a value of another JSON type, and the resulting field is compared as text
 * with a table. Mix, ExternalTrack and Suggestion are checked with short literal texts. Bad input
 * is expected to throw RecordError, which the tables mark with a reserved value in the expected
 * column. The functions in the unnamed namespace build the inputs and turn fields into text for
 * the tests below.
 */
#include "models/helpers.h"
#include "models/records.h"
#include "support/fixtures.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Markers for the expected column: kReject means that reading must throw, kAbsent that an optional
// field is empty. Neither may equal a text that a row expects as a real value.
const QString kReject = QStringLiteral("reject");
const QString kAbsent = QStringLiteral("absent");

// JSON values of every type, as the matrix below puts them under each key.
struct Kind {
    // Used only to name the rows, as in "album = integer 5".
    const char* name;
    std::optional<Json> value; // none: the key is left out
};

// Built once and handed out by reference. The matrix refers to entries by index, so their order is
// fixed by the columns of its table; a new kind needs a new column in each row there.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"missing", std::nullopt},    {"null", Json()},
        {"true", Json(true)},         {"false", Json(false)},
        {"integer 5", Json(5)},       {"number 12.7", Json(12.7)},
        {"string x", Json("x")},      {"string true", Json("true")},
        {"array", Json(JsonArray{})}, {"object", Json(JsonObject{})},
    };
    return all;
}

// Holds each key a track reads, with values that differ from the defaults (FLAC rather than MP3,
// liked and demo true), so that a field lost on the way shows up. compareTracks() also takes its
// list of keys from here.
JsonObject fullTrackObject() {
    return JsonObject{
        {QStringLiteral("id"), Json("t1")},
        {QStringLiteral("title"), Json("Title")},
        {QStringLiteral("artist"), Json("Artist")},
        {QStringLiteral("album"), Json("Album")},
        {QStringLiteral("genre"), Json("Genre")},
        {QStringLiteral("format"), Json("FLAC")},
        {QStringLiteral("duration_seconds"), Json(181.5)},
        {QStringLiteral("byte_size"), Json(qint64(1234567))},
        {QStringLiteral("sample_rate"), Json(44100)},
        {QStringLiteral("bit_depth"), Json(16)},
        {QStringLiteral("liked"), Json(true)},
        {QStringLiteral("demo"), Json(true)},
        {QStringLiteral("local_path"), Json("/music/t1.flac")},
    };
}

// Returns the object with one key replaced, added or, when value is empty, left out. The key is
// first dropped and then appended, so a replaced key moves to the end: after with(o, "id",
// Json(5)) the object begins with "title". That is harmless here, since the tests look at fields
// and not at the order of the input.
JsonObject with(JsonObject o, const QString& key, const std::optional<Json>& value) {
    JsonObject out;
    for (const auto& [k, v] : o)
        if (k != key)
            out.append(k, v);
    if (value)
        out.append(key, *value);
    return out;
}

// Keeps an absent number apart from zero: an empty optional gives "absent", a stored 0 gives "0".
QString show(const std::optional<qint64>& v) {
    return v ? QString::number(*v) : kAbsent;
}

// The one field of a track that the key feeds, as text.
QString fieldText(const Track& t, const QString& key) {
    if (key == u"id")
        return t.id();
    if (key == u"title")
        return t.title();
    if (key == u"artist")
        return t.artist();
    if (key == u"album")
        return t.album();
    if (key == u"genre")
        return t.genre();
    if (key == u"format")
        return t.format();
    // QString::number keeps six significant digits by default, enough for the 12.7 of the matrix
    // but not for an exact comparison.
    if (key == u"duration_seconds")
        return QString::number(t.durationSeconds());
    if (key == u"byte_size")
        return QString::number(t.byteSize());
    if (key == u"sample_rate")
        return show(t.sampleRate());
    if (key == u"bit_depth")
        return show(t.bitDepth());
    if (key == u"liked")
        return t.liked() ? QStringLiteral("true") : QStringLiteral("false");
    if (key == u"demo")
        return t.demo() ? QStringLiteral("true") : QStringLiteral("false");
    if (key == u"local_path")
        return t.localPath().value_or(kAbsent);
    // A key added to fullTrackObject() needs its own branch above, because two tracks that both
    // yield "?" compare as equal.
    return QStringLiteral("?");
}

// A failing QCOMPARE normally returns from this helper only; the failure is recorded, and the
// calling test goes on with its next line.
void compareTracks(const Track& a, const Track& b) {
    for (const auto& [key, v] : fullTrackObject())
        QCOMPARE(fieldText(a, key), fieldText(b, key));
    // As text, 0.1 + 0.2 and 0.3 would both read "0.3", so a lost last digit would go unnoticed
    // above.
    QCOMPARE(a.durationSeconds(), b.durationSeconds()); // exact, not as text
}

} // namespace

class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every key against every JSON type: what the field becomes, or "reject".
    void trackFromJsonMatrix_data() {
        QTest::addColumn<QString>("key");
        // The row carries an index into kinds() rather than the value itself, which both slots can
        // look up.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");

        // Columns follow kinds(): missing, null, true, false, 5, 12.7, "x",
        // "true", [], {}.
        const QString R = kReject;
        const QString A = kAbsent;
        const QString F = QStringLiteral("false");
        // How the rows read: id, title and artist must be texts, while album and genre become
        // empty when missing or null, and format becomes MP3. For the numbers, a missing or null
        // value gives 0 or absent; 12.7 stays whole as a duration but is cut to 12 as a size or
        // rate. liked and demo never reject: only the JSON value true counts, not 5 and not the
        // text "true".
        const QList<std::pair<QString, QStringList>> table = {
            {"id", {R, R, R, R, R, R, "x", "true", R, R}},
            {"title", {R, R, R, R, R, R, "x", "true", R, R}},
            {"artist", {R, R, R, R, R, R, "x", "true", R, R}},
            {"album", {"", "", R, R, R, R, "x", "true", R, R}},
            {"genre", {"", "", R, R, R, R, "x", "true", R, R}},
            {"format", {"MP3", "MP3", R, R, R, R, "x", "true", R, R}},
            {"duration_seconds", {"0", "0", R, R, "5", "12.7", R, R, R, R}},
            {"byte_size", {"0", "0", R, R, "5", "12", R, R, R, R}},
            {"sample_rate", {A, A, R, R, "5", "12", R, R, R, R}},
            {"bit_depth", {A, A, R, R, "5", "12", R, R, R, R}},
            {"liked", {F, F, "true", F, F, F, F, F, F, F}},
            {"demo", {F, F, "true", F, F, F, F, F, F, F}},
            {"local_path", {A, A, R, R, R, R, "x", "true", R, R}},
        };
        // Thirteen keys against ten kinds make 130 rows, each reported under its own name.
        for (const auto& [key, expected] : table) {
            for (int k = 0; k < int(kinds().size()); ++k)
                QTest::addRow("%s = %s", qPrintable(key), kinds()[k].name)
                    << key << k << expected[k];
        }
    }
    void trackFromJsonMatrix() {
        QFETCH(QString, key);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        // The other twelve keys keep good values, so the outcome depends on this key alone.
        const Json json(with(fullTrackObject(), key, kinds()[std::size_t(kind)].value));
        if (expected == kReject) {
            QVERIFY_THROWS_EXCEPTION(RecordError, Track::fromJson(json));
            return;
        }
        QCOMPARE(fieldText(Track::fromJson(json), key), expected);
    }

    void trackFromJsonNamesTheFaultyKey() {
        // Written out with try and catch because the message matters as well as the type: it has
        // to name the key, the type found and the type wanted.
        try {
            Track::fromJson(Json(with(fullTrackObject(), "album", Json(5))));
            QFAIL("accepted a number as album");
        } catch (const RecordError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("\"album\" is a number, not a string"));
        }
    }

    void trackFromJsonRejectsNonObjects() {
        // An array is refused as well, though it is a container like an object.
        for (const Json& v : {Json(), Json(1), Json("t"), Json(JsonArray{})})
            QVERIFY_THROWS_EXCEPTION(RecordError, Track::fromJson(v));
    }

    void trackFromJsonIgnoresUnknownKeys() {
        // "rating" is not a key a track knows; it must not make an otherwise good record fail.
        const Track t = Track::fromJson(Json(with(fullTrackObject(), "rating", Json(5))));
        QCOMPARE(t.id(), QStringLiteral("t1"));
    }

    void trackToJsonWritesThirteenKeysInOrder() {
        // Only the three required keys are given, so the text shows the default of each of the
        // others. The duration is written as 0.0 and the size as 0, since one is a double and the
        // other an integer.
        const Track bare = Track::fromJson(Json::parse(R"({"id":"a","title":"b","artist":"c"})"));
        QCOMPARE(bare.toJson().dump(),
                 QByteArray(R"({"id":"a","title":"b","artist":"c","album":"","genre":"",)"
                            R"("format":"MP3","duration_seconds":0.0,"byte_size":0,)"
                            R"("sample_rate":null,"bit_depth":null,"liked":false,)"
                            R"("local_path":null,"demo":false})"));
        // The input has demo before local_path, but the output has them the other way round: the
        // order belongs to toJson() and not to the object that was read.
        const Track full = Track::fromJson(Json(fullTrackObject()));
        QCOMPARE(full.toJson().dump(),
                 QByteArray(R"({"id":"t1","title":"Title","artist":"Artist","album":"Album",)"
                            R"("genre":"Genre","format":"FLAC","duration_seconds":181.5,)"
                            R"("byte_size":1234567,"sample_rate":44100,"bit_depth":16,)"
                            R"("liked":true,"local_path":"/music/t1.flac","demo":true})"));
    }

    // Through the value and through text, with and without the optionals.
    void trackRoundTripsEveryField() {
        for (const Track& t : sampleLibrary(12)) {
            // The first comparison goes through the Json value alone, the second adds the writer
            // and the parser, so a failure in only the second points to the text form.
            compareTracks(Track::fromJson(t.toJson()), t);
            compareTracks(Track::fromJson(Json::parse(t.toJson().dump())), t);
        }
        Track::Fields odd;
        // A null QString is written as an empty text and read back as one; QString's comparison
        // treats the two as equal.
        odd.id = QString();
        // A quote, a backslash, a newline, a tab and a control character all need escaping, and
        // the note lies outside the 16-bit range.
        odd.title = QStringLiteral("\"\\\n\t\u0001🎵");
        odd.artist = QStringLiteral("Артист");
        // The sum is 0.30000000000000004, so the writer has to give all 17 digits for the exact
        // comparison to hold.
        odd.durationSeconds = 0.1 + 0.2;
        // This value is far beyond 2^53 and survives only if it is read as an integer, not as a
        // double.
        odd.byteSize = std::numeric_limits<qint64>::max();
        const Track t(odd);
        compareTracks(Track::fromJson(Json::parse(t.toJson().dump())), t);
    }

    void colorSeed_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("seed");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("a") << "a" << 97;
        // Each step multiplies the seed by 31 and adds the next code unit: "a" gives 97, and "ab"
        // gives 97 * 31 + 98 = 3105.
        QTest::newRow("ab") << "ab" << 3105;
        // The last unit is added without being multiplied, so ids that differ only in a final
        // digit get neighbouring seeds, 5830 to 5835.
        for (int i = 0; i < 6; ++i)
            QTest::addRow("demo-%d", i) << QStringLiteral("demo-%1").arg(i) << 5830 + i;
        // Wraps at 16 bits and counts UTF-16 code units (the note is a pair).
        QTest::newRow("long") << QStringLiteral("a-very-long-identifier-0123456789") << 43683;
        // The two halves of the pair count as separate units: 55356 * 31 + 57269 = 1773305, of
        // which the low 16 bits are 3833.
        QTest::newRow("surrogates") << QStringLiteral("🎵") << ((0xD83C * 31 + 0xDFB5) & 0xFFFF);
    }
    void colorSeed() {
        QFETCH(QString, id);
        QFETCH(int, seed);
        Track::Fields f;
        // Only the id is set; the seed depends on nothing else, so the other fields can stay at
        // their defaults.
        f.id = id;
        QCOMPARE(Track(f).colorSeed(), seed);
    }

    void lossless_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("lossless");
        for (const char* f : {"FLAC", "WAV", "AIFF"})
            QTest::newRow(f) << f << true;
        // The name has to match exactly: lower case, a trailing space or an empty format all count
        // as not lossless.
        for (const char* f : {"flac", "MP3", "AAC", "", "FLAC "})
            QTest::newRow(f) << f << false;
    }
    void lossless() {
        QFETCH(QString, format);
        QFETCH(bool, lossless);
        Track::Fields f;
        f.format = format;
        QCOMPARE(Track(f).lossless(), lossless);
    }

    void copyChangesOnlyWhatItIsGiven() {
        const Track t = Track::fromJson(Json(fullTrackObject()));
        // The first argument says whether to drop the local path, the second is the new liked
        // state and the third a new path. An argument left out or empty keeps what the track has.
        const Track unliked = t.copy(false, false);
        QVERIFY(!unliked.liked());
        QCOMPARE(unliked.localPath(), t.localPath());
        QCOMPARE(t.copy(false, std::nullopt, QStringLiteral("/new")).localPath(),
                 std::optional<QString>(QStringLiteral("/new")));
        QVERIFY(!t.copy(true).localPath());
        // Dropping wins over a new path given in the same call.
        QVERIFY(!t.copy(true, std::nullopt, QStringLiteral("/new")).localPath());
        const Track same = t.copy();
        compareTracks(same, t);
        QVERIFY(t.liked()); // the original is untouched
    }

    // Tracks read with one table hold each repeated artist, album, genre and
    // format once; every value reads as it was written.
    void tracksOfOneLibraryShareTheirRepeatedTexts() {
        // Builds a record from scratch on each call, so equal artists in two records do not share
        // memory before they are read. Only the id, and the title made from it, differ in all of
        // them.
        const auto track = [](const char* id, const char* artist, const char* format) {
            return Json(JsonObject{{"id", id},
                                   {"title", QStringLiteral("Title of %1").arg(id)},
                                   {"artist", artist},
                                   {"album", "Album"},
                                   {"genre", "Ambient"},
                                   {"format", format}});
        };
        // One table serves the three reads below; it is passed by pointer, and leaving it out
        // turns sharing off.
        SharedTexts texts;
        const Track a = Track::fromJson(track("a", "Artist", "FLAC"), &texts);
        const Track b = Track::fromJson(track("b", "Artist", "FLAC"), &texts);
        const Track c = Track::fromJson(track("c", "Other", "MP3"), &texts);
        QCOMPARE(b.artist(), QStringLiteral("Artist"));
        QCOMPARE(b.album(), QStringLiteral("Album"));
        QCOMPARE(b.genre(), QStringLiteral("Ambient"));
        QCOMPARE(b.format(), QStringLiteral("FLAC"));
        QCOMPARE(c.artist(), QStringLiteral("Other"));
        QCOMPARE(c.format(), QStringLiteral("MP3"));
        // Equal texts would pass even as separate copies, so these lines compare the addresses of
        // the characters: the same address means that both tracks hold one buffer.
        QCOMPARE(b.artist().constData(), a.artist().constData());
        QCOMPARE(b.album().constData(), a.album().constData());
        QCOMPARE(c.album().constData(), a.album().constData());
        QCOMPARE(c.genre().constData(), a.genre().constData());
        QCOMPARE(b.format().constData(), a.format().constData());
        // Different artists must not end up in one buffer, and titles differ from track to track.
        QVERIFY(c.artist().constData() != a.artist().constData());
        QVERIFY(b.title().constData() != a.title().constData());
        // Without a table every track keeps its own copy.
        const Track d = Track::fromJson(track("d", "Artist", "FLAC"));
        // The artist is "Artist" in both tracks, yet d was read without the table, so its
        // characters lie elsewhere.
        QVERIFY(d.artist().constData() != a.artist().constData());
    }

    void mixFromJson_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // ids joined by ",", or "reject"
        // The ids come back in the order given, not sorted.
        QTest::newRow("full") << QByteArray(R"({"id":"m","name":"n","track_ids":["b","a"]})")
                              << "b,a";
        // A list that is null or missing reads as an empty one, so the mix is accepted without
        // tracks.
        QTest::newRow("null ids") << QByteArray(R"({"id":"m","name":"n","track_ids":null})") << "";
        QTest::newRow("no ids") << QByteArray(R"({"id":"m","name":"n"})") << "";
        // One element of the wrong type rejects the whole mix; it is not skipped.
        QTest::newRow("numeric id in list")
            << QByteArray(R"({"id":"m","name":"n","track_ids":["a",1]})") << kReject;
        QTest::newRow("ids not a list")
            << QByteArray(R"({"id":"m","name":"n","track_ids":"a"})") << kReject;
        QTest::newRow("no name") << QByteArray(R"({"id":"m"})") << kReject;
        QTest::newRow("numeric id") << QByteArray(R"({"id":1,"name":"n"})") << kReject;
        QTest::newRow("not an object") << QByteArray(R"(["m"])") << kReject;
    }
    void mixFromJson() {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        if (expected == kReject) {
            QVERIFY_THROWS_EXCEPTION(RecordError, Mix::fromJson(Json::parse(text)));
            return;
        }
        const Mix mix = Mix::fromJson(Json::parse(text));
        QCOMPARE(mix.trackIds().join(u','), expected);
        // Reading the written form again must give the same ids, also when the list is empty.
        QCOMPARE(Mix::fromJson(mix.toJson()).trackIds(), mix.trackIds());
    }

    void mixToJsonOrder() {
        QCOMPARE(Mix("m", "Вечер", {"b", "a"}).toJson().dump(),
                 QByteArray(R"({"id":"m","name":"Вечер","track_ids":["b","a"]})"));
    }

    void externalTrackFromJson_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("duration"); // -1: rejected
        // The members without their braces, so that each row can add its own duration and close
        // the object.
        const QByteArray base =
            R"("id":"x","source":"soundcloud","title":"t","artist":"a","url":"https://s/1")";
        QTest::newRow("integer duration") << "{" + base + R"(,"duration":200})" << 200.0;
        QTest::newRow("fractional duration") << "{" + base + R"(,"duration":1.5})" << 1.5;
        QTest::newRow("null duration") << "{" + base + R"(,"duration":null})" << 0.0;
        QTest::newRow("no duration") << "{" + base + "}" << 0.0;
        // A number written as text is not converted. The negative duration marks a row that must
        // be rejected.
        QTest::newRow("text duration") << "{" + base + R"(,"duration":"1"})" << -1.0;
        QTest::newRow("no url") << QByteArray(R"({"id":"x","source":"s","title":"t","artist":"a"})")
                                << -1.0;
    }
    void externalTrackFromJson() {
        QFETCH(QByteArray, text);
        QFETCH(double, duration);
        if (duration < 0) {
            QVERIFY_THROWS_EXCEPTION(RecordError, ExternalTrack::fromJson(Json::parse(text)));
            return;
        }
        const ExternalTrack e = ExternalTrack::fromJson(Json::parse(text));
        QCOMPARE(e.duration(), duration);
        QCOMPARE(e.url(), QStringLiteral("https://s/1"));
        QCOMPARE(e.source(), QStringLiteral("soundcloud"));
    }

    void suggestionFromJson() {
        const Suggestion s = Suggestion::fromJson(Json::parse(
            R"({"track":{"id":"t","title":"T","artist":"A"},"reason":"Похожее звучание"})"));
        QCOMPARE(s.track().id(), QStringLiteral("t"));
        QCOMPARE(s.reason(), QStringLiteral("Похожее звучание"));
        // Both parts are required: the first text lacks the track, the second has a good track but
        // lacks the reason.
        QVERIFY_THROWS_EXCEPTION(RecordError,
                                 Suggestion::fromJson(Json::parse(R"({"reason":"r"})")));
        QVERIFY_THROWS_EXCEPTION(
            RecordError,
            Suggestion::fromJson(Json::parse(R"({"track":{"id":"t","title":"T","artist":"A"}})")));
    }

    void cosine_data() {
        QTest::addColumn<QList<double>>("a");
        QTest::addColumn<QList<double>>("b");
        QTest::addColumn<double>("expected"); // NaN: absent
        // NaN can stand for "no result" in the expected column because no row expects it as a
        // cosine. It equals nothing, itself included, so the test must ask std::isnan.
        const double absent = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("orthogonal") << QList<double>{1, 0} << QList<double>{0, 1} << 0.0;
        QTest::newRow("parallel") << QList<double>{1, 2} << QList<double>{2, 4} << 1.0;
        QTest::newRow("opposite") << QList<double>{1, 2} << QList<double>{-1, -2} << -1.0;
        // A vector of length zero has no direction, and dividing by its length would give NaN, so
        // the result is absent.
        QTest::newRow("zero vector") << QList<double>{0, 0} << QList<double>{1, 1} << absent;
        QTest::newRow("lengths differ") << QList<double>{1} << QList<double>{1, 2} << absent;
        QTest::newRow("both empty") << QList<double>{} << QList<double>{} << absent;
        QTest::newRow("nan") << QList<double>{1, std::nan("")} << QList<double>{1, 1} << absent;
        QTest::newRow("nan in b") << QList<double>{1, 1} << QList<double>{std::nan(""), 1}
                                  << absent;
        QTest::newRow("infinity") << QList<double>{inf, 1} << QList<double>{1, 1} << absent;
        // The product is 3 * 4 + 4 * 3 = 24 and both lengths are 5, which gives 24 / 25.
        QTest::newRow("angle") << QList<double>{3, 4} << QList<double>{4, 3} << 24.0 / 25.0;
    }
    void cosine() {
        QFETCH(QList<double>, a);
        QFETCH(QList<double>, b);
        QFETCH(double, expected);
        // The leading :: is needed because the slot has the same name and would hide the free
        // function.
        const std::optional<double> got = ::cosine(a, b);
        if (std::isnan(expected)) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        // The limits are checked without tolerance: rounding must not carry a result past 1 or -1,
        // while the value itself may be off by a tiny amount.
        QVERIFY(*got >= -1.0 && *got <= 1.0);
        QVERIFY(qAbs(*got - expected) < 1e-12);
    }

    void clock_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        // The time is rounded to whole seconds before it is split: 59.5 becomes 60 and so 1:00,
        // not 0:60.
        QTest::newRow("half rounds up") << 59.5 << "1:00";
        QTest::newRow("down") << 61.4 << "1:01";
        QTest::newRow("negative") << -3.0 << "0:00";
        // Hours are not split off: 3725 seconds are 62 minutes and 5 seconds.
        QTest::newRow("minutes past an hour") << 3725.0 << "62:05";
        QTest::newRow("ten days") << 864000.0 << "14400:00";
        // Ten days are the upper limit, 864000 / 60 = 14400 minutes; a longer finite time shows
        // the same text. Infinity does not count as long and gives 0:00, as NaN and negative times
        // do.
        QTest::newRow("beyond ten days") << 1e12 << "14400:00";
        QTest::newRow("nan") << std::nan("") << "0:00";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0:00";
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << "0:00";
        QTest::newRow("nine seconds") << 9.0 << "0:09";
    }
    void clock() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(::clock(seconds), text);
    }

    void fileSize_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Sizes are counted in powers of two, 2^20 and 2^30 bytes, although the labels read МБ and
        // ГБ.
        const qint64 mib = 1 << 20;
        const qint64 gib = qint64(1) << 30;
        QTest::newRow("zero") << qint64(0) << "0.0 МБ";
        QTest::newRow("1.5 MiB") << mib * 3 / 2 << "1.5 МБ";
        // Exactly 1.25 rounds up to 1.3, where rounding to the even digit would give 1.2; the next
        // row, one byte smaller, does give 1.2.
        QTest::newRow("1.25 MiB rounds up") << mib * 5 / 4 << "1.3 МБ";
        QTest::newRow("just below a half") << mib * 5 / 4 - 1 << "1.2 МБ";
        // The unit is chosen from the byte count before rounding, so this size stays in the
        // smaller unit as 1024.0 instead of turning into 1.0 of the larger one.
        QTest::newRow("one byte short of 1 GiB") << gib - 1 << "1024.0 МБ";
        QTest::newRow("1 GiB") << gib << "1.0 ГБ";
        QTest::newRow("1.25 GiB") << gib * 5 / 4 << "1.3 ГБ";
        // 2^63 - 1 bytes divided by 2^30 is just under 2^33 = 8589934592, which one decimal rounds
        // up to.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "8589934592.0 ГБ";
    }
    void fileSize() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // Qualified with :: for the same reason as the cosine call: the slot's own name would be
        // found first.
        QCOMPARE(::fileSize(bytes), text);
    }
};

// No window is needed for records and helpers, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
