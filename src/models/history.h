#pragma once

#include "models/json.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSharedData>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// One listening event: a track heard for so many seconds from a moment on,
// and whether it was skipped. Stored as the object {"id", "track_id",
// "listened_seconds", "skipped", "played_at"} and held as those five fields,
// the time as milliseconds. A stored event of any other shape (a field
// missing, of another type or one too many, a number written as an integer,
// a time written otherwise) keeps the value it was read with and is written
// back unchanged. An id that is a UUID as the player writes them (36
// lowercase hex digits and dashes, the form a checkpoint makes) is held as
// its 16 bytes. Years of history are held this way, so an event is kept
// small: its track id is one copy shared by the events read together that
// name that track, and what only a few carry (an id of another form, the
// value of an event of another shape) is kept aside, behind one pointer.
class ListeningEvent {
    // One track's id, shared by the events that name it.
    struct SharedTrackId : QSharedData {
        QString text;
    };

public:
    using Uuid = std::array<uchar, 16>;
    // The track ids of events read together, each held once.
    using TrackIds = QHash<QString, QExplicitlySharedDataPointer<SharedTrackId>>;

    // `known`, when given, is where the event finds its track id's copy or
    // leaves it for the next events.
    ListeningEvent(QString id, Json value, TrackIds* known = nullptr);

    [[nodiscard]] QString id() const;
    // False for a value of another shape: trackId() is then its "track_id"
    // when that is text, and the rest is read from toJson().
    [[nodiscard]] bool wellFormed() const { return m_wellFormed; }
    [[nodiscard]] const QString& trackId() const;
    // Of a well-formed event.
    [[nodiscard]] double listenedSeconds() const { return m_seconds; }
    [[nodiscard]] bool skipped() const { return m_skipped; }
    // UTC, milliseconds since 1970.
    [[nodiscard]] qint64 playedAtMsecs() const { return m_playedAt; }
    // The UTC day it was played on, counted from 1 January 1970.
    [[nodiscard]] qint64 playedOnDay() const;

    // The stored value of a well-formed event of these fields: the one
    // place that says how an event is written (writeTo() writes the same
    // text without building it, and tests hold the two together).
    static Json record(const QString& id, const QString& trackId, double listenedSeconds,
                       bool skipped, qint64 playedAtMsecs);

    // The stored value.
    [[nodiscard]] Json toJson() const;
    void writeTo(QByteArray& out) const;

    // "yyyy-MM-ddTHH:mm:ss.zzzZ", the form a checkpoint writes, to UTC
    // milliseconds since 1970; nullopt for any other text.
    static std::optional<qint64> parseTime(const QString& text);
    // The same form back (years 1 to 9999).
    static void writeTime(QByteArray& out, qint64 msecs);
    // A day as playedOnDay() counts it, as "yyyy-MM-dd".
    static QString dayText(qint64 day);
    // The 16 bytes of a UUID in the player's form; nullopt for any other text.
    static std::optional<Uuid> parseUuid(QStringView text);

private:
    friend class ListeningHistory;

    [[nodiscard]] const Json& other() const;
    void writeIdTo(QByteArray& out) const;

    // Shared by copies and never changed once made.
    struct Rare : QSharedData {
        QString id; // an id that is not a UUID
        Json other; // the stored value of an event of another shape
    };

    // The id's bytes, unless `m_textId`; then the id is `m_rare->id`.
    Uuid m_uuid{};
    // Null for a well-formed event with a UUID id.
    QExplicitlySharedDataPointer<Rare> m_rare;
    // Of a well-formed event; null otherwise.
    QExplicitlySharedDataPointer<SharedTrackId> m_trackId;
    qint64 m_playedAt = 0;
    double m_seconds = 0;
    bool m_skipped = false;
    bool m_wellFormed = false;
    bool m_textId = false;
};

// Every listening event of an account, in the order each was first recorded.
// A value: copies share the events, and with() makes a new history that
// shares all of them but the block it changed, so a checkpoint can hand years
// of history to the store and to workers without copying it.
class ListeningHistory {
public:
    ListeningHistory();
    // From the stored form, an object of events by id.
    ListeningHistory(const JsonObject& object); // NOLINT(google-explicit-constructor)

    // Reads the stored text without building its document. nullopt when it
    // is JSON of another kind than an object; JsonError when it is not JSON.
    // A repeated id keeps its first place and its last value.
    static std::optional<ListeningHistory> parse(QByteArrayView text);

    [[nodiscard]] std::size_t size() const { return m_data->size; }
    [[nodiscard]] bool empty() const { return m_data->size == 0; }
    [[nodiscard]] bool contains(QStringView id) const { return find(id) != nullptr; }
    // The stored value of the event; null when there is none of that id.
    [[nodiscard]] Json operator[](QStringView id) const;
    // A new history with the event added, or replacing the one of its id in
    // that one's place.
    [[nodiscard]] ListeningHistory with(const QString& id, Json event) const;
    // True for copies of one history: a cheap test that it has not changed.
    [[nodiscard]] bool isSameAs(const ListeningHistory& other) const {
        return m_data == other.m_data;
    }

    template <typename F> void forEach(F&& f) const {
        for (const auto& block : m_data->blocks)
            for (const ListeningEvent& e : *block)
                f(e);
    }

    [[nodiscard]] Json toJson() const;
    // The stored text, as toJson().dump() would write it.
    [[nodiscard]] QByteArray toText() const;

private:
    using Block = std::vector<ListeningEvent>;
    struct Data {
        std::vector<std::shared_ptr<const Block>> blocks;
        std::size_t size = 0;
    };
    // Events a block holds: small enough to copy at each checkpoint, below
    // the size at which the allocator gives a block pages of its own.
    static constexpr std::size_t kBlock = 1024;

    struct Building;
    explicit ListeningHistory(std::shared_ptr<const Data> data)
        : m_data(std::move(data)) {}
    [[nodiscard]] const ListeningEvent* find(QStringView id, std::size_t* block = nullptr,
                                             std::size_t* index = nullptr) const;

    std::shared_ptr<const Data> m_data;
};
