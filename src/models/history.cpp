/*
 * Keeps a listening history as compact events in shared blocks, and converts it from and to JSON.
 * An event whose JSON can be rebuilt exactly is reduced to a few plain fields and a shared track
 * id; one that cannot keeps its JSON whole, and the accessors and writers choose between the two
 * forms by m_wellFormed. Reading goes through Building, which fills the blocks in order and then
 * hands them to a history. After that a change makes a new history, which copies the one block it
 * touches and shares the others.
 */
#include "models/history.h"

#include <QDate>
#include <QHash>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr qint64 kMsecsPerDay = 86'400'000;
constexpr qint64 kJulianDayOf1970 = 2'440'588;

constexpr std::array<QStringView, 5> kFields = {u"id", u"track_id", u"listened_seconds", u"skipped",
                                                u"played_at"};

// C++ division truncates toward zero, which would put the last moments before 1970 into day 0.
// With a = -1 and b = 86,400,000 the quotient 0 is corrected to -1.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// (Qt's own comparison of a string with a view is a general one, a
// measurable part of reading years of history.)
bool sameText(QStringView a, QStringView b) {
    // The sizes are compared first, so memcmp stays within both texts.
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), std::size_t(a.size()) * sizeof(char16_t)) == 0;
}

// An id's 16 bytes as a key.
struct UuidKey {
    ListeningEvent::Uuid bytes;
    bool operator==(const UuidKey& other) const { return bytes == other.bytes; }
};
size_t qHash(const UuidKey& key, size_t seed = 0) {
    return qHashBits(key.bytes.data(), key.bytes.size(), seed);
}

// Where the dashes of a UUID's text are.
constexpr std::array<int, 4> kUuidDashes = {8, 13, 18, 23};
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr QStringView kNilUuid = u"00000000-0000-0000-0000-000000000000";

// Fills from the right and pads with zeros: 7 in two places gives "07". The value must not be
// negative, and digits beyond n places are dropped.
void writeDigits(char* at, int n, int value) {
    for (int i = n - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

} // namespace

// Years of history are held as these.
static_assert(sizeof(ListeningEvent) <= 56);

// With `known`, events of one track share one copy of its id; with a null `known` the event gets a
// copy of its own. The id must match the one inside the value for the event to count as
// well-formed, since only one of them is kept.
ListeningEvent::ListeningEvent(QString id, Json value, TrackIds* known) {
    // Well-formed: the five fields in the order a checkpoint writes them, so
    // that writing it back gives the text it was read from.
    const JsonObject* o = value.isObject() ? &value.toObject() : nullptr;
    // The size is checked before any field is reached by position, so the loop cannot run past the
    // object's end.
    bool named = o && o->size() == kFields.size();
    for (std::size_t i = 0; named && i < kFields.size(); ++i)
        named = sameText((o->begin() + std::ptrdiff_t(i))->first, kFields[i]);
    if (named) {
        const auto field = [o](std::size_t i) -> const Json& {
            return (o->begin() + std::ptrdiff_t(i))->second;
        };
        const Json& eventId = field(0);
        const Json& trackId = field(1);
        const Json& seconds = field(2);
        const Json& skipped = field(3);
        const Json& playedAt = field(4);
        const std::optional<qint64> time =
            playedAt.isString() ? parseTime(playedAt.toString()) : std::nullopt;
        // Each condition protects the way back to JSON. m_seconds is a double, so a number held as
        // an integer would lose its type, and a time that parseTime refuses could not be written
        // back as it was.
        if (eventId.isString() && sameText(eventId.toString(), id) && trackId.isString() &&
            seconds.isNumber() && !seconds.isInteger() && skipped.isBool() && time) {
            const QString& track = trackId.toString();
            if (known)
                m_trackId = known->value(track);
            // First event with this track, or no table to look in: the text is stored here and
            // entered in the table for the events that follow.
            if (!m_trackId) {
                m_trackId = new SharedTrackId;
                m_trackId->text = track;
                if (known)
                    known->insert(track, m_trackId);
            }
            m_seconds = seconds.toDouble();
            m_skipped = skipped.toBool();
            m_playedAt = *time;
            m_wellFormed = true;
        }
    }
    const std::optional<Uuid> uuid = parseUuid(id);
    if (uuid)
        m_uuid = *uuid;
    m_textId = !uuid;
    // The two conditions are independent: a damaged event may have a UUID, and a sound one a text
    // id. Whichever part does not fit the compact form goes into m_rare, so m_textId implies that
    // m_rare is set, which the code below relies on without checking.
    if (m_textId || !m_wellFormed) {
        m_rare = new Rare;
        if (m_textId)
            m_rare->id = std::move(id);
        if (!m_wellFormed)
            m_rare->other = std::move(value);
    }
}

std::optional<ListeningEvent::Uuid> ListeningEvent::parseUuid(QStringView text) {
    // Qt reads capitals and braces too; an id in any form but the player's
    // stays text, so that it is found and written back as it was written.
    if (text.size() != 36 ||
        std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'A' && c <= u'F'; }))
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    // (Qt gives the nil UUID for text that is no UUID as well.)
    if (uuid.isNull() && text != kNilUuid)
        return std::nullopt;
    // Big-endian order makes the bytes follow the digits of the text: an id that starts with
    // "00112233" starts with the bytes 00 11 22 33. writeIdTo can then print them one after
    // another.
    Uuid bytes;
    qToBigEndian(uuid.data1, bytes.data());
    qToBigEndian(uuid.data2, bytes.data() + 4);
    qToBigEndian(uuid.data3, bytes.data() + 6);
    std::memcpy(bytes.data() + 8, uuid.data4, sizeof uuid.data4);
    return bytes;
}

// Appends the id as a JSON string, quotes included; id() depends on that layout when it cuts the
// quotes off.
void ListeningEvent::writeIdTo(QByteArray& out) const {
    if (m_textId) {
        Json(m_rare->id).dumpTo(out);
        return;
    }
    // Hex digits and dashes need no escaping.
    char text[38];
    text[0] = '"';
    char* at = text + 1;
    // Counts hex digits only, while i counts places in the text, dashes included. An even count
    // takes the high half of a byte and an odd one the low half, so 0xA3 gives "a" and then "3".
    std::size_t nibble = 0;
    for (int i = 0; i < 36; ++i) {
        if (std::find(kUuidDashes.begin(), kUuidDashes.end(), i) != kUuidDashes.end()) {
            *at++ = '-';
            continue;
        }
        const uchar byte = m_uuid[nibble / 2];
        *at++ = kHexDigits[nibble % 2 ? byte & 0xF : byte >> 4];
        ++nibble;
    }
    *at = '"';
    out.append(text, sizeof text);
}

QString ListeningEvent::id() const {
    if (m_textId)
        return m_rare->id;
    QByteArray text;
    writeIdTo(text);
    // Skips the opening quote and takes the 36 characters of the UUID. The string is built anew on
    // each call.
    return QString::fromLatin1(text.sliced(1, 36));
}

// Gives an empty value when the event has no m_rare, so callers need no null check.
const Json& ListeningEvent::other() const {
    static const Json none;
    return m_rare ? m_rare->other : none;
}

// Days are counted in UTC from 1970-01-01. The time is set only for a well-formed event, so
// callers check wellFormed() first, as statsOf does.
qint64 ListeningEvent::playedOnDay() const {
    return floorDiv(m_playedAt, kMsecsPerDay);
}

QString ListeningEvent::dayText(qint64 day) {
    QByteArray time;
    // Writes the first millisecond of the day and keeps the date part: day 1 gives "1970-01-02".
    writeTime(time, day * kMsecsPerDay);
    return QString::fromLatin1(time.first(10));
}

// Well-formed events read together return the same text for one track, which lets rankLocally
// recognise repeats by the address of the characters.
const QString& ListeningEvent::trackId() const {
    return m_wellFormed ? m_trackId->text : other()[u"track_id"].toString();
}

Json ListeningEvent::record(const QString& id, const QString& trackId, double listenedSeconds,
                            bool skipped, qint64 playedAtMsecs) {
    QByteArray time;
    writeTime(time, playedAtMsecs);
    // The names are literals: keys that point at them copy nothing.
    const auto name = [](std::size_t i) {
        return QString::fromRawData(reinterpret_cast<const QChar*>(kFields[i].utf16()),
                                    kFields[i].size());
    };
    // The fields are appended in the order of kFields, which the constructor demands. In any other
    // order the event would be kept as plain JSON when read again.
    JsonObject o;
    o.reserve(kFields.size());
    o.append(name(0), id);
    o.append(name(1), trackId);
    o.append(name(2), listenedSeconds);
    o.append(name(3), skipped);
    o.append(name(4), QString::fromLatin1(time));
    return Json(std::move(o));
}

Json ListeningEvent::toJson() const {
    if (!m_wellFormed)
        return other();
    return record(id(), m_trackId->text, m_seconds, m_skipped, m_playedAt);
}

// Writes the fields that record() would give, without building the object first. The names and
// their order here must stay in step with kFields.
void ListeningEvent::writeTo(QByteArray& out) const {
    if (!m_wellFormed) {
        other().dumpTo(out);
        return;
    }
    out.append(R"({"id":)");
    writeIdTo(out);
    out.append(R"(,"track_id":)");
    Json(m_trackId->text).dumpTo(out);
    out.append(R"(,"listened_seconds":)");
    Json(m_seconds).dumpTo(out);
    out.append(m_skipped ? R"(,"skipped":true)" : R"(,"skipped":false)");
    out.append(R"(,"played_at":")");
    // The time consists of digits and fixed punctuation, so it goes between the quotes without
    // escaping.
    writeTime(out, m_playedAt);
    out.append(R"("})");
}

// Accepts just the form that writeTime produces, such as "2024-05-06T07:08:09.123Z", so that a
// parsed time can be written back unchanged. Other spellings, offsets from UTC among them, give
// nullopt.
std::optional<qint64> ListeningEvent::parseTime(const QString& text) {
    if (text.size() != 24)
        return std::nullopt;
    const QChar* c = text.constData();
    const auto number = [c](int from, int n, int& out) {
        out = 0;
        for (int i = from; i < from + n; ++i) {
            // Only the ASCII digits pass; digits of other scripts would not be written back as
            // they were read.
            const char16_t d = c[i].unicode();
            if (d < u'0' || d > u'9')
                return false;
            out = out * 10 + (d - u'0');
        }
        return true;
    };
    int year, month, day, hour, minute, second, msec;
    if (!number(0, 4, year) || c[4] != u'-' || !number(5, 2, month) || c[7] != u'-' ||
        !number(8, 2, day) || c[10] != u'T' || !number(11, 2, hour) || c[13] != u':' ||
        !number(14, 2, minute) || c[16] != u':' || !number(17, 2, second) || c[19] != u'.' ||
        !number(20, 3, msec) || c[23] != u'Z')
        return std::nullopt;
    // (A leap second, hour 24 and year 0 have no single form to write back.)
    const QDate date(year, month, day);
    if (hour > 23 || minute > 59 || second > 59 || year < 1 || !date.isValid())
        return std::nullopt;
    // For "1970-01-02T00:00:01.500Z" the date gives 1 day, or 86,400,000, and the time of day
    // 1,500, together 86,401,500.
    return (date.toJulianDay() - kJulianDayOf1970) * kMsecsPerDay +
           ((hour * 60 + minute) * 60 + second) * qint64(1000) + msec;
}

void ListeningEvent::writeTime(QByteArray& out, qint64 msecs) {
    // Flooring keeps the time of day from going negative: -1 gives day -1 and 86,399,999 ms within
    // it, written as 1969-12-31T23:59:59.999Z.
    const qint64 days = floorDiv(msecs, kMsecsPerDay);
    const auto inDay = int(msecs - days * kMsecsPerDay);
    int year = 0, month = 0, day = 0;
    QDate::fromJulianDay(days + kJulianDayOf1970).getDate(&year, &month, &day);
    // The separators are already in place, and the zeros are overwritten below. There is no
    // terminator, so the text is appended by its size.
    char text[24] = {0, 0,   0, 0, '-', 0, 0, '-', 0, 0, 'T', 0,
                     0, ':', 0, 0, ':', 0, 0, '.', 0, 0, 0,   'Z'};
    writeDigits(text, 4, year);
    writeDigits(text + 5, 2, month);
    writeDigits(text + 8, 2, day);
    writeDigits(text + 11, 2, inDay / 3'600'000);
    writeDigits(text + 14, 2, inDay / 60'000 % 60);
    writeDigits(text + 17, 2, inDay / 1000 % 60);
    writeDigits(text + 20, 3, inDay % 1000);
    out.append(text, sizeof text);
}

// Points at an empty Data instead of null, because the other methods read through m_data without a
// check.
ListeningHistory::ListeningHistory()
    : m_data(std::make_shared<const Data>()) {}

// A history as it is read: events added in order, in blocks, sharing the
// track ids of years of history (the same few thousand tracks: one copy
// of each, which also keeps what the statistics read of them together).
struct ListeningHistory::Building {
    std::vector<std::shared_ptr<Block>> blocks;
    std::size_t size = 0;
    ListeningEvent::TrackIds trackIds;

    // Starts a new block only when the last one is full, so every block before the last holds
    // exactly kBlock events. The room reserved up front means that adding to a block does not move
    // its events.
    ListeningEvent& add(ListeningEvent event) {
        if (blocks.empty() || blocks.back()->size() == kBlock) {
            blocks.push_back(std::make_shared<Block>());
            blocks.back()->reserve(kBlock);
        }
        ++size;
        return blocks.back()->emplace_back(std::move(event));
    }

    // Plain division finds the place because the blocks before the last are full: with blocks of
    // 100, event 250 would be number 50 of block 2.
    ListeningEvent& at(std::size_t i) { return (*blocks[i / kBlock])[i % kBlock]; }

    // Hands over the blocks by pointer, without copying an event; nothing may be added through
    // this Building afterwards.
    ListeningHistory finish() {
        auto data = std::make_shared<Data>();
        data->blocks.assign(blocks.begin(), blocks.end());
        data->size = size;
        return ListeningHistory(std::move(data));
    }
};

ListeningHistory::ListeningHistory(const JsonObject& object) {
    // (A JsonObject holds each name once.)
    Building building;
    for (const auto& [id, value] : object)
        building.add(ListeningEvent(id, value, &building.trackIds));
    *this = building.finish();
}

// Turns each member into an event as it arrives, without first holding the whole history as a
// JsonObject. Gives nullopt when the text is not a JSON object.
std::optional<ListeningHistory> ListeningHistory::parse(QByteArrayView text) {
    Building building;
    // Where each id is, for a repeated one: by its bytes for a UUID, else by
    // a view of the kept text.
    QHash<UuidKey, std::size_t> atUuid;
    QHash<QStringView, std::size_t> atText;
    const bool isObject = Json::parseMembers(text, [&](QString&& id, Json&& value) {
        ListeningEvent event(std::move(id), std::move(value), &building.trackIds);
        std::optional<std::size_t> seen;
        if (!event.m_textId) {
            if (const auto at = atUuid.constFind(UuidKey{event.m_uuid}); at != atUuid.cend())
                seen = *at;
        } else if (const auto at = atText.constFind(event.m_rare->id); at != atText.cend()) {
            seen = *at;
        }
        // A repeated id does not add an event: {"a": 1, "b": 2, "a": 3} ends as a with 3, then b
        // with 2.
        if (!seen) {
            // Taken before add() raises the size, so it is the index of the event about to be
            // added.
            const std::size_t place = building.size;
            const ListeningEvent& added = building.add(std::move(event));
            // The keys come from the added event, since `event` has been moved from. The view in
            // atText must point at text that the history keeps, not at a local.
            if (!added.m_textId)
                atUuid.insert(UuidKey{added.m_uuid}, place);
            else
                atText.insert(added.m_rare->id, place);
            return;
        }
        // Its first place, its last value; the kept text of the id stays
        // where the view of it points.
        ListeningEvent& kept = building.at(*seen);
        if (event.m_textId) {
            auto rare =
                QExplicitlySharedDataPointer<ListeningEvent::Rare>(new ListeningEvent::Rare);
            // Copying a QString shares its characters, so the view in atText stays valid after the
            // old event is replaced below.
            rare->id = kept.m_rare->id;
            rare->other = event.m_rare->other;
            event.m_rare = std::move(rare);
        }
        kept = std::move(event);
    });
    if (!isObject)
        return std::nullopt;
    return building.finish();
}

// Searches from the last event back. `block` and `index` may be null, and are left untouched when
// nothing is found.
const ListeningEvent* ListeningHistory::find(QStringView id, std::size_t* block,
                                             std::size_t* index) const {
    // The event looked for is mostly the newest.
    const std::optional<ListeningEvent::Uuid> uuid = ListeningEvent::parseUuid(id);
    const auto& blocks = m_data->blocks;
    for (std::size_t b = blocks.size(); b-- > 0;) {
        const Block& events = *blocks[b];
        for (std::size_t i = events.size(); i-- > 0;) {
            const ListeningEvent& e = events[i];
            // Text ids are compared as text and UUIDs by their bytes. If the id sought is not a
            // UUID in the accepted form, every event that has one is passed over.
            if (e.m_textId ? !sameText(e.m_rare->id, id) : !uuid || e.m_uuid != *uuid)
                continue;
            if (block)
                *block = b;
            if (index)
                *index = i;
            return &events[i];
        }
    }
    return nullptr;
}

Json ListeningHistory::operator[](QStringView id) const {
    const ListeningEvent* e = find(id);
    return e ? e->toJson() : Json();
}

// Leaves this history as it was. Copying Data copies the pointers to the blocks and not the
// events, so the cost is that list and at most one block.
ListeningHistory ListeningHistory::with(const QString& id, Json event) const {
    auto data = std::make_shared<Data>(*m_data);
    // Made without a table of track ids, so the event has its own copy of the track's id even if
    // others share one.
    ListeningEvent made(id, std::move(event));
    std::size_t b = 0;
    std::size_t i = 0;
    // The position found in this history also holds in `data`, which is still an identical copy. A
    // replaced event keeps its place, and the size does not change.
    if (find(id, &b, &i)) {
        auto block = std::make_shared<Block>(*data->blocks[b]);
        (*block)[i] = std::move(made);
        data->blocks[b] = std::move(block);
        return ListeningHistory(std::move(data));
    }
    // Added to the last block, copied, or to a new one.
    auto block = std::make_shared<Block>();
    block->reserve(kBlock);
    // A full last block is left shared and a new one started, which keeps the blocks before it at
    // exactly kBlock events.
    const bool room = !data->blocks.empty() && data->blocks.back()->size() < kBlock;
    if (room)
        block->insert(block->end(), data->blocks.back()->begin(), data->blocks.back()->end());
    block->push_back(std::move(made));
    if (room)
        data->blocks.back() = std::move(block);
    else
        data->blocks.push_back(std::move(block));
    ++data->size;
    return ListeningHistory(std::move(data));
}

Json ListeningHistory::toJson() const {
    JsonObject object;
    object.reserve(size());
    // Ids are unique within a history, so appending cannot repeat a name, and the order of the
    // events is kept.
    forEach([&](const ListeningEvent& e) { object.append(e.id(), e.toJson()); });
    return Json(std::move(object));
}

// Writes each event straight into one buffer, without the objects that toJson() builds. The
// reserved size is an estimate: 1,000 events reserve 180,002 bytes, and longer ones make the
// buffer grow.
QByteArray ListeningHistory::toText() const {
    QByteArray out;
    // A well-formed event takes ~170 bytes.
    out.reserve(qsizetype(size() * 180 + 2));
    out.append('{');
    bool first = true;
    forEach([&](const ListeningEvent& e) {
        if (!first)
            out.append(',');
        first = false;
        // The id is written as the member's name, and writeTo() repeats it inside a well-formed
        // event; the constructor compares the two when the text is read again.
        e.writeIdTo(out);
        out.append(':');
        e.writeTo(out);
    });
    out.append('}');
    return out;
}
