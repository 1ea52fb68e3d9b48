#include "insights/stats.h"

#include "models/helpers.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace {

[[noreturn]] void badShape(const QString& what) {
    throw RecordError(what.toStdString());
}

// Adds to a key's total; keys keep the order in which they were first met.
// Keys are looked up as views and copied once, when first met.
class OrderedTotals {
public:
    // The key's place, for adding to it again without looking it up.
    std::size_t slot(QStringView key) {
        const auto it = m_index.constFind(key);
        if (it != m_index.cend())
            return *it;
        // Indexed by the entry's own copy, whose text stays in place as
        // the entries grow.
        m_entries.emplace_back(key.toString(), 0.0);
        m_index.insert(m_entries.back().first, m_entries.size() - 1);
        return m_entries.size() - 1;
    }
    void add(std::size_t slot, double seconds) { m_entries[slot].second += seconds; }
    std::vector<std::pair<QString, double>>& entries() { return m_entries; }

private:
    QHash<QStringView, std::size_t> m_index;
    std::vector<std::pair<QString, double>> m_entries;
};

} // namespace

JsonObject insights::statsOf(const QList<Track>& tracks, const ListeningHistory& events) {
    QHash<QString, qsizetype> firstTrack;
    firstTrack.reserve(tracks.size());
    for (qsizetype i = tracks.size() - 1; i >= 0; --i)
        firstTrack.insert(tracks[i].id(), i);

    double total = 0.0;
    qint64 plays = 0;
    // Tracks heard: those of the library by their row, others by their id.
    std::vector<bool> heardTrack(std::size_t(tracks.size()), false);
    qsizetype heardInLibrary = 0;
    QSet<QString> heardElsewhere;
    OrderedTotals artists;
    // Each track's artist's place, found once per track.
    std::vector<qsizetype> artistOf(std::size_t(tracks.size()), -1);
    OrderedTotals days;
    // Each day's place: for well-formed events by the day's number, the
    // last one at hand (a history comes mostly in order, many events a
    // day); for others by the day's text.
    QHash<qint64, std::size_t> dayByNumber;
    qint64 lastDay = std::numeric_limits<qint64>::min();
    std::size_t lastDaySlot = 0;
    events.forEach([&](const ListeningEvent& event) {
        double s = 0;
        std::size_t daySlot = 0;
        if (event.wellFormed()) {
            s = event.listenedSeconds();
            const qint64 day = event.playedOnDay();
            if (day != lastDay) {
                const auto known = dayByNumber.constFind(day);
                lastDaySlot =
                    known != dayByNumber.cend()
                        ? *known
                        : *dayByNumber.insert(day, days.slot(ListeningEvent::dayText(day)));
                lastDay = day;
            }
            daySlot = lastDaySlot;
        } else {
            const Json value = event.toJson();
            const Json& seconds = value[u"listened_seconds"];
            const Json& playedAt = value[u"played_at"];
            if (!seconds.isNumber() || !playedAt.isString() || playedAt.toString().size() < 10)
                badShape(QStringLiteral("the listening event %1 is damaged").arg(event.id()));
            s = seconds.toDouble();
            daySlot = days.slot(QStringView(playedAt.toString()).left(10));
        }
        days.add(daySlot, s);
        const QString& trackId = event.trackId();
        const auto track = firstTrack.constFind(trackId);
        const bool inLibrary = track != firstTrack.cend();
        if (s >= 5) {
            if (!inLibrary) {
                heardElsewhere.insert(trackId);
            } else if (!heardTrack[std::size_t(*track)]) {
                heardTrack[std::size_t(*track)] = true;
                ++heardInLibrary;
            }
            ++plays;
        }
        if (inLibrary) {
            qsizetype& artist = artistOf[std::size_t(*track)];
            if (artist < 0)
                artist = qsizetype(artists.slot(tracks[*track].artist()));
            artists.add(std::size_t(artist), s);
        }
        total += s;
    });

    auto& byArtist = artists.entries();
    std::stable_sort(byArtist.begin(), byArtist.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    JsonArray topArtists;
    for (std::size_t i = 0; i < std::min<std::size_t>(5, byArtist.size()); ++i)
        topArtists.emplace_back(JsonObject{{QStringLiteral("artist"), byArtist[i].first},
                                           {QStringLiteral("seconds"), byArtist[i].second}});
    JsonArray daily;
    daily.reserve(days.entries().size());
    for (const auto& [day, s] : days.entries())
        daily.emplace_back(
            JsonObject{{QStringLiteral("date"), day}, {QStringLiteral("seconds"), s}});
    const auto likes =
        std::count_if(tracks.cbegin(), tracks.cend(), [](const Track& t) { return t.liked(); });

    JsonObject result;
    result.append(QStringLiteral("listened_seconds"), total);
    result.append(QStringLiteral("plays"), plays);
    result.append(QStringLiteral("unique_tracks"), qint64(heardInLibrary + heardElsewhere.size()));
    result.append(QStringLiteral("likes"), qint64(likes));
    result.append(QStringLiteral("daily"), std::move(daily));
    result.append(QStringLiteral("top_artists"), std::move(topArtists));
    return result;
}
