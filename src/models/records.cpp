/*
 * Turns parsed Json into tracks, mixes, search results and suggestions, and writes tracks and
 * mixes back. Reading first checks that the value is an object, then fetches each key through
 * small helpers that throw RecordError at the first value of the wrong shape, so a caller gets a
 * complete record or none. Optional keys fall back to defaults when missing or null, but still
 * throw when they hold another type. A SharedTexts passed from one track to the next lets equal
 * texts use one stored string.
 */
#include "models/records.h"

namespace {

const QString kMp3 = QStringLiteral("MP3");

// A null `value` means the key was not found, giving for example: "id" is missing, not a string.
[[noreturn]] void reject(QStringView key, const Json* value, const char* expected) {
    const QString what =
        value ? QLatin1String(jsonTypeName(value->type())) : QStringLiteral("missing");
    throw RecordError(QStringLiteral("\"%1\" is %2, not %3")
                          .arg(key, what, QLatin1String(expected))
                          .toStdString());
}

// `record` only names the expected thing in the message. The result is a reference, so callers
// keep `json` alive while they read from it.
const JsonObject& objectOf(const Json& json, const char* record) {
    if (!json.isObject())
        throw RecordError(QStringLiteral("a %1 must be an object, not %2")
                              .arg(QLatin1String(record), QLatin1String(jsonTypeName(json.type())))
                              .toStdString());
    return json.toObject();
}

// Null and a missing key are the same to every reader below.
const Json* present(const JsonObject& o, QStringView key) {
    const Json* v = o.find(key);
    return v && !v->isNull() ? v : nullptr;
}

// Uses find() rather than present(), so an explicit null is reported by its type name and not as
// missing. An empty string is accepted.
QString requiredString(const JsonObject& o, QStringView key) {
    const Json* v = o.find(key);
    if (!v || !v->isString())
        reject(key, v, "a string");
    return v->toString();
}

} // namespace

// objectOf() yields a JsonObject, which selects the file-local overload above, so this does not
// call itself.
QString requiredString(const Json& value, QStringView key) {
    return requiredString(objectOf(value, "record"), key);
}

namespace {

std::optional<QString> optionalString(const JsonObject& o, QStringView key) {
    const Json* v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        reject(key, v, "a string");
    return v->toString();
}

// Null when there is nothing to read; otherwise it points at the value found in `o`, whose type is
// already checked.
const Json* optionalNumber(const JsonObject& o, QStringView key) {
    const Json* v = present(o, key);
    if (v && !v->isNumber())
        reject(key, v, "a number");
    return v;
}

// Never throws: a missing key, null, 1 or the string "true" all count as false.
bool literalTrue(const JsonObject& o, QStringView key) {
    const Json* v = o.find(key);
    return v && v->isBool() && v->toBool();
}

// An empty optional becomes JSON null, which present() treats as absent when the record is read
// again.
Json nullable(const std::optional<qint64>& v) {
    return v ? Json(*v) : Json();
}

} // namespace

// ---------------------------------------------------------------------- Track

QString SharedTexts::share(const QString& text) {
    // Returns the stored string rather than the argument, so equal texts end up on one implicitly
    // shared buffer.
    const auto known = m_texts.constFind(text);
    if (known != m_texts.cend())
        return *known;
    m_texts.insert(text);
    return text;
}

// Masking at every step keeps the product small enough for int, at most 65535 * 31 + 65535. For
// "ab": 97, then 97 * 31 + 98 = 3105.
int Track::colorSeed() const {
    int seed = 0;
    for (const QChar c : m_fields->id)
        seed = (seed * 31 + c.unicode()) & 0xFFFF;
    return seed;
}

// The comparison is exact and case-sensitive, so "flac" is not counted as lossless.
bool Track::lossless() const {
    const QString& f = m_fields->format;
    return f == QLatin1String("FLAC") || f == QLatin1String("WAV") || f == QLatin1String("AIFF");
}

Track Track::copy(bool clearPath, std::optional<bool> liked,
                  std::optional<QString> localPath) const {
    const Fields& f = *m_fields;
    // `clearPath` wins over a given `localPath`. Passing no `localPath` keeps the current one,
    // which is why clearing needs its own flag.
    std::optional<QString> path;
    if (!clearPath)
        path = localPath ? std::move(localPath) : f.localPath;
    // The values are matched to Fields by position, so they must follow its declaration order; two
    // swapped neighbours of the same type would still compile.
    return Track(Fields{f.id, f.title, f.artist, f.album, f.genre, f.format, f.durationSeconds,
                        f.byteSize, f.sampleRate, f.bitDepth, liked.value_or(f.liked), f.demo,
                        std::move(path)});
}

Track Track::fromJson(const Json& json, SharedTexts* texts) {
    return parse(json, texts, false);
}

Track Track::fromServer(const Json& json, SharedTexts* texts) {
    return parse(json, texts, true);
}

// Shared by fromJson() and fromServer(). Keys that are absent leave the defaults of Fields in
// place: duration and size 0, sample rate and bit depth empty.
Track Track::parse(const Json& json, SharedTexts* texts, bool fromServer) {
    const JsonObject& o = objectOf(json, "track");
    Fields f;
    f.id = requiredString(o, u"id");
    f.title = requiredString(o, u"title");
    f.artist = requiredString(o, u"artist");
    f.album = optionalString(o, u"album").value_or(QString());
    f.genre = optionalString(o, u"genre").value_or(QString());
    f.format = optionalString(o, u"format").value_or(kMp3);
    if (const Json* v = optionalNumber(o, u"duration_seconds"))
        f.durationSeconds = v->toDouble();
    if (const Json* v = optionalNumber(o, u"byte_size"))
        f.byteSize = v->toInt64();
    if (const Json* v = optionalNumber(o, u"sample_rate"))
        f.sampleRate = v->toInt64();
    if (const Json* v = optionalNumber(o, u"bit_depth"))
        f.bitDepth = v->toInt64();
    f.liked = literalTrue(o, u"liked");
    // For server data both keys are skipped unread, so even a wrongly typed "local_path" there
    // does not throw.
    if (!fromServer) {
        f.demo = literalTrue(o, u"demo");
        f.localPath = optionalString(o, u"local_path");
    }
    // Done after all the checks, so a track that is rejected adds nothing to `texts`.
    if (texts) {
        f.artist = texts->share(f.artist);
        f.album = texts->share(f.album);
        f.genre = texts->share(f.genre);
        f.format = texts->share(f.format);
    }
    return Track(std::move(f));
}

// Writes every field, including "demo" and "local_path", so fromJson() restores the track;
// fromServer() would drop those two. A new field must be added here, in parse() and in copy().
Json Track::toJson() const {
    const Fields& f = *m_fields;
    JsonObject o;
    o.reserve(13);
    o.append(QStringLiteral("id"), f.id);
    o.append(QStringLiteral("title"), f.title);
    o.append(QStringLiteral("artist"), f.artist);
    o.append(QStringLiteral("album"), f.album);
    o.append(QStringLiteral("genre"), f.genre);
    o.append(QStringLiteral("format"), f.format);
    o.append(QStringLiteral("duration_seconds"), f.durationSeconds);
    o.append(QStringLiteral("byte_size"), f.byteSize);
    o.append(QStringLiteral("sample_rate"), nullable(f.sampleRate));
    o.append(QStringLiteral("bit_depth"), nullable(f.bitDepth));
    o.append(QStringLiteral("liked"), f.liked);
    o.append(QStringLiteral("local_path"), f.localPath ? Json(*f.localPath) : Json());
    o.append(QStringLiteral("demo"), f.demo);
    return Json(std::move(o));
}

// ------------------------------------------------------------------------ Mix

Mix Mix::fromJson(const Json& json) {
    const JsonObject& o = objectOf(json, "mix");
    QString id = requiredString(o, u"id");
    QString name = requiredString(o, u"name");
    QStringList trackIds;
    // A missing or null list gives a mix without tracks. Order and repeated ids are kept as they
    // come.
    if (const Json* v = present(o, u"track_ids")) {
        if (!v->isArray())
            reject(u"track_ids", v, "a list of strings");
        trackIds.reserve(qsizetype(v->toArray().size()));
        for (const Json& item : v->toArray()) {
            // One item that is not a string rejects the whole mix; the message names the type of
            // that item, not of the list.
            if (!item.isString())
                reject(u"track_ids", &item, "a list of strings");
            trackIds.append(item.toString());
        }
    }
    return Mix(std::move(id), std::move(name), std::move(trackIds));
}

// A mix without tracks still writes "track_ids", as an empty array.
Json Mix::toJson() const {
    JsonArray ids;
    ids.reserve(std::size_t(m_trackIds.size()));
    for (const QString& id : m_trackIds)
        ids.emplace_back(id);
    JsonObject o;
    o.append(QStringLiteral("id"), m_id);
    o.append(QStringLiteral("name"), m_name);
    o.append(QStringLiteral("track_ids"), std::move(ids));
    return Json(std::move(o));
}

// -------------------------------------------------------------- ExternalTrack

ExternalTrack ExternalTrack::fromJson(const Json& json) {
    const JsonObject& o = objectOf(json, "search result");
    QString id = requiredString(o, u"id");
    QString source = requiredString(o, u"source");
    QString title = requiredString(o, u"title");
    QString artist = requiredString(o, u"artist");
    QString url = requiredString(o, u"url");
    // An absent or null duration becomes 0.0, which callers cannot tell from a duration sent as 0.
    const Json* duration = optionalNumber(o, u"duration");
    return ExternalTrack(std::move(id), std::move(source), std::move(title), std::move(artist),
                         std::move(url), duration ? duration->toDouble() : 0.0);
}

// ----------------------------------------------------------------- Suggestion

Suggestion Suggestion::fromJson(const Json& json) {
    const JsonObject& o = objectOf(json, "recommendation");
    const Json* track = o.find(u"track");
    // Checked here so that the error names the "track" key; objectOf() alone would not say where
    // the bad value was.
    if (!track || !track->isObject())
        reject(u"track", track, "an object");
    // Built through fromServer(), so a suggested track never carries a local path or the demo
    // mark. An error inside the track rejects the whole suggestion.
    return Suggestion(Track::fromServer(*track), requiredString(o, u"reason"));
}
