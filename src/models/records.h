#pragma once

#include "models/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

// A JSON value that does not have the shape of the record it should become.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text under `key` of an object the server sent; throws RecordError when
// `value` is not an object or the key holds no text.
QString requiredString(const Json& value, QStringView key);

// Texts that the tracks of a library repeat (a few hundred artists and albums,
// a handful of genres and formats over thousands of tracks), each held once
// however many tracks carry it.
class SharedTexts {
public:
    [[nodiscard]] QString share(const QString& text);

private:
    QSet<QString> m_texts;
};

// One piece of music in the library. Immutable: a like or a download makes a
// new Track through copy(). Tracks are told apart by id only.
class Track {
public:
    struct Fields {
        QString id;
        QString title;
        QString artist;
        QString album;
        QString genre;
        QString format = QStringLiteral("MP3");
        double durationSeconds = 0;
        qint64 byteSize = 0;
        std::optional<qint64> sampleRate;
        std::optional<qint64> bitDepth;
        bool liked = false;
        bool demo = false;
        std::optional<QString> localPath;
    };

    explicit Track(Fields fields)
        : m_fields(std::make_shared<const Fields>(std::move(fields))) {}
    // Copies share the fields, which never change; a copy is a moved one
    // too, so no Track is ever left without them.
    Track(const Track&) = default;
    Track& operator=(const Track&) = default;
    ~Track() = default;

    [[nodiscard]] const QString& id() const { return m_fields->id; }
    [[nodiscard]] const QString& title() const { return m_fields->title; }
    [[nodiscard]] const QString& artist() const { return m_fields->artist; }
    [[nodiscard]] const QString& album() const { return m_fields->album; }
    [[nodiscard]] const QString& genre() const { return m_fields->genre; }
    [[nodiscard]] const QString& format() const { return m_fields->format; }
    [[nodiscard]] double durationSeconds() const { return m_fields->durationSeconds; }
    [[nodiscard]] qint64 byteSize() const { return m_fields->byteSize; }
    [[nodiscard]] const std::optional<qint64>& sampleRate() const { return m_fields->sampleRate; }
    [[nodiscard]] const std::optional<qint64>& bitDepth() const { return m_fields->bitDepth; }
    [[nodiscard]] bool liked() const { return m_fields->liked; }
    [[nodiscard]] bool demo() const { return m_fields->demo; }
    [[nodiscard]] const std::optional<QString>& localPath() const { return m_fields->localPath; }
    [[nodiscard]] const Fields& fields() const { return *m_fields; }

    // 0…65535, from the UTF-16 code units of the id; seeds cover colours and
    // the tie-breaking jitter of suggestions.
    [[nodiscard]] int colorSeed() const;
    [[nodiscard]] bool lossless() const;

    [[nodiscard]] Track copy(bool clearPath = false, std::optional<bool> liked = std::nullopt,
                             std::optional<QString> localPath = std::nullopt) const;

    // With `texts`, its artist, album, genre and format are shared with
    // the tracks read before it.
    static Track fromJson(const Json& json, SharedTexts* texts = nullptr);
    // A track as a server describes it. Where this machine keeps a copy, and
    // which tracks came with the program, only this machine knows: the
    // server's "local_path" and "demo", if it sends them, are not taken.
    static Track fromServer(const Json& json, SharedTexts* texts = nullptr);
    [[nodiscard]] Json toJson() const;

private:
    static Track parse(const Json& json, SharedTexts* texts, bool fromServer);
    std::shared_ptr<const Fields> m_fields;
};
Q_DECLARE_TYPEINFO(Track, Q_RELOCATABLE_TYPE);

// A playlist. trackIds keeps the order the mix page lists the tracks in.
class Mix {
public:
    Mix(QString id, QString name, QStringList trackIds)
        : m_id(std::move(id))
        , m_name(std::move(name))
        , m_trackIds(std::move(trackIds)) {}

    [[nodiscard]] const QString& id() const { return m_id; }
    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const QStringList& trackIds() const { return m_trackIds; }

    static Mix fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;

private:
    QString m_id;
    QString m_name;
    QStringList m_trackIds;
};

// One hit of a search on an outside platform; url is the key by which it is
// previewed or imported.
class ExternalTrack {
public:
    ExternalTrack(QString id, QString source, QString title, QString artist, QString url,
                  double duration)
        : m_id(std::move(id))
        , m_source(std::move(source))
        , m_title(std::move(title))
        , m_artist(std::move(artist))
        , m_url(std::move(url))
        , m_duration(duration) {}

    [[nodiscard]] const QString& id() const { return m_id; }
    [[nodiscard]] const QString& source() const { return m_source; }
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const QString& artist() const { return m_artist; }
    [[nodiscard]] const QString& url() const { return m_url; }
    [[nodiscard]] double duration() const { return m_duration; }

    static ExternalTrack fromJson(const Json& json);

private:
    QString m_id;
    QString m_source;
    QString m_title;
    QString m_artist;
    QString m_url;
    double m_duration;
};

// A recommended track with the one line shown under it.
class Suggestion {
public:
    Suggestion(Track track, QString reason)
        : m_track(std::move(track))
        , m_reason(std::move(reason)) {}

    [[nodiscard]] const Track& track() const { return m_track; }
    [[nodiscard]] const QString& reason() const { return m_reason; }

    // The server's form: {"track": {...}, "reason": "..."}.
    static Suggestion fromJson(const Json& json);

private:
    Track m_track;
    QString m_reason;
};
