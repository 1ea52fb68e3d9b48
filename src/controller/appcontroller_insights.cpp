#include "controller/appcontroller.h"
#include "controller/tasks.h"
#include "models/helpers.h"

#include <QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_map>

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

// One embedding's values, read once per run instead of once per comparison.
// It may point into its embedding, which must outlive it, or into itself:
// it moves, and is never copied.
struct Vector {
    Vector() = default;
    Vector(Vector&&) = default;
    Vector(const Vector&) = delete;

    QByteArray modelKey; // models are compared by their JSON text
    std::span<const double> values;
    std::vector<double> unpacked; // the values, when the embedding's are not packed
    std::vector<float> unit;      // values / |values|, for the fast pass
    bool usable = false;          // finite, not all zero: cosine has a value
};

Vector readVector(const QString& id, const Json& embedding) {
    if (!embedding.isObject())
        badShape(QStringLiteral("the embedding of %1 is not an object").arg(id));
    const Json& values = embedding[u"values"];
    if (!values.isArray())
        badShape(QStringLiteral("the embedding of %1 has no list of values").arg(id));
    Vector v;
    v.modelKey = embedding[u"model"].dump();
    if (const std::vector<double>* packed = values.packedNumbers()) {
        v.values = *packed;
    } else {
        v.unpacked.reserve(values.toArray().size());
        for (const Json& x : values.toArray()) {
            if (!x.isNumber())
                badShape(QStringLiteral("the embedding of %1 holds a value that is not a number")
                             .arg(id));
            v.unpacked.push_back(x.toDouble());
        }
        v.values = v.unpacked;
    }
    bool finite = true;
    double norm = 0;
    for (const double d : v.values) {
        finite = finite && std::isfinite(d);
        norm += d * d;
    }
    v.usable = finite && !v.values.empty() && norm != 0 && std::isfinite(norm);
    if (v.usable) {
        const double scale = 1.0 / std::sqrt(norm);
        v.unit.reserve(v.values.size());
        for (double d : v.values)
            v.unit.push_back(float(d * scale));
    }
    return v;
}

// Dot product of two unit vectors in single precision: 32 independent sums,
// so the loop vectorises into four registers that add in parallel (with one,
// every step waits for the previous addition), built for the x86-64-v3 level
// too (AVX2 with fused multiply-add) where the processor has it. It only
// picks candidates; the similarity itself comes from cosine().
__attribute__((target_clones("arch=x86-64-v3", "default"))) float
fastDot(const float* a, const float* b, std::size_t n) {
    float acc[32] = {};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (std::size_t k = 0; k < 32; ++k)
            acc[k] += a[i + k] * b[i + k];
    float sum = 0;
    for (; i < n; ++i)
        sum += a[i] * b[i];
    // The four registers into one, lane by lane, then its eight lanes.
    for (std::size_t k = 0; k < 8; ++k)
        acc[k] += acc[k + 8] + acc[k + 16] + acc[k + 24];
    for (std::size_t k = 0; k < 8; ++k)
        sum += acc[k];
    return sum;
}

// The largest cosine of `e` with the liked vectors of its model, never below 0.
//
// A single-precision pass finds the liked vectors that come close to the best
// value; cosine() is then computed exactly for those alone, so the result is
// bit for bit what comparing with every vector through cosine() gives. The
// margin is far above the rounding error of the fast pass (about 1e-6 for 512
// values).
double similarityOf(const Vector& e, const std::vector<const Vector*>& liked) {
    if (!e.usable || liked.empty())
        return 0.0;
    constexpr float kMargin = 1e-3f;
    const std::size_t n = e.values.size();
    float best = 0.0f;
    std::vector<float> approx(liked.size(), -2.0f);
    for (std::size_t k = 0; k < liked.size(); ++k) {
        const Vector& v = *liked[k];
        if (!v.usable || v.values.size() != n)
            continue;
        approx[k] = fastDot(e.unit.data(), v.unit.data(), n);
        best = std::max(best, approx[k]);
    }
    double similarity = 0.0;
    for (std::size_t k = 0; k < liked.size(); ++k) {
        if (approx[k] < best - kMargin)
            continue;
        if (const auto c = cosine(e.values, liked[k]->values))
            similarity = std::max(similarity, *c);
    }
    return similarity;
}

struct Candidate {
    QString reason;
    double score;
    qsizetype track;
};

} // namespace

namespace {

// The statistics of a listening history over a library; reads only its
// arguments, so it may run on a worker thread over copies.
JsonObject statsOf(const QList<Track>& tracks, const ListeningHistory& events) {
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

} // namespace

void AppController::_localStats() {
    ++statsSerial;
    useStats(statsOf(tracks, events));
}

QCoro::Task<> AppController::_localStatsAside(ListeningHistory history) {
    const int serial = ++statsSerial;
    // A damaged event fails here as it would on the spot, with its own error.
    QCoro::Task<JsonObject> making =
        onWorker([library = tracks, history] { return statsOf(library, history); });
    JsonObject made = co_await making;
    // Statistics started later, or made on the spot since, win.
    if (serial == statsSerial)
        useStats(std::move(made));
}

void AppController::useStats(JsonObject result) {
    stats = std::move(result);
    if (store)
        detach(store->write(QStringLiteral("stats"), Json(stats)), "saving the statistics");
    notify();
}

namespace {

// The local ranking over a library, its history and its embeddings; reads
// only its arguments, so it may run on a worker thread over copies.
QList<Suggestion> rankLocally(const QList<Track>& tracks, const ListeningHistory& events,
                              const JsonObject& embeddings, const QSet<QString>& hidden,
                              double discovery) {
    QSet<QString> likedArtists;
    for (const Track& t : std::as_const(tracks))
        if (t.liked())
            likedArtists.insert(t.artist());
    QSet<QString> playedIds;
    playedIds.reserve(qsizetype(events.size()));
    events.forEach([&](const ListeningEvent& e) { playedIds.insert(e.trackId()); });

    // Every embedding that takes part is read once, and the liked ones are
    // grouped by model, since only vectors of one model are compared.
    QHash<QString, const Json*> embeddingOf;
    embeddingOf.reserve(qsizetype(embeddings.size()));
    for (const auto& [id, e] : embeddings)
        embeddingOf.insert(id, &e);
    // (A node-based map: the pointers handed out stay valid as it grows.)
    std::unordered_map<QString, Vector> vectors;
    auto vectorOf = [&](const QString& id) -> const Vector* {
        const auto it = vectors.find(id);
        if (it != vectors.end())
            return &it->second;
        const Json* e = embeddingOf.value(id);
        if (!e)
            return nullptr;
        return &vectors.emplace(id, readVector(id, *e)).first->second;
    };
    QHash<QByteArray, std::vector<const Vector*>> likedByModel;
    for (const Track& t : std::as_const(tracks)) {
        if (!t.liked())
            continue;
        if (const Vector* v = vectorOf(t.id()))
            likedByModel[v->modelKey].push_back(v);
    }

    std::vector<Candidate> candidates;
    candidates.reserve(std::size_t(tracks.size()));
    static const std::vector<const Vector*> kNone;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (hidden.contains(t.id()))
            continue;
        double similarity = 0.0;
        if (const Vector* e = vectorOf(t.id())) {
            const auto group = likedByModel.constFind(e->modelKey);
            similarity = similarityOf(*e, group != likedByModel.cend() ? *group : kNone);
        }
        const bool fresh = !playedIds.contains(t.id()) && !t.liked();
        const double jitter = t.colorSeed() / 65535.0 * 0.25;
        const bool likedArtist = likedArtists.contains(t.artist());
        const double score = (likedArtist ? 1 - discovery : 0) + 3 * similarity +
                             (fresh ? 3 * discovery : 0) + jitter;
        QString reason;
        if (similarity > 0.65)
            reason = QStringLiteral("Похожее звучание • офлайн");
        else if (!likedArtist)
            reason = QStringLiteral("Новое для тебя из библиотеки");
        else
            reason = QStringLiteral("Исполнитель из избранного");
        candidates.push_back({std::move(reason), score, i});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    QList<Suggestion> result;
    for (std::size_t k = 0; k < std::min<std::size_t>(24, candidates.size()); ++k)
        result.append(Suggestion(tracks[candidates[k].track], candidates[k].reason));
    return result;
}

} // namespace

void AppController::_localSuggestions() {
    ++suggestionSerial;
    suggestions = rankLocally(tracks, events, embeddings, hidden, discovery);
}

bool AppController::RankingInputs::sameAs(const AppController& c) const {
    return tracks.constData() == c.tracks.constData() && tracks.size() == c.tracks.size() &&
           discovery == c.discovery && hidden == c.hidden && events.isSameAs(c.events) &&
           embeddings.isSameAs(c.embeddings);
}

std::shared_ptr<const AppController::RankingInputs>
AppController::rank(std::shared_ptr<RankingInputs> inputs) {
    try {
        inputs->result = rankLocally(inputs->tracks, inputs->events, inputs->embeddings,
                                     inputs->hidden, inputs->discovery);
        return inputs;
    } catch (...) {
        return nullptr;
    }
}

QCoro::Task<> AppController::_localSuggestionsAside() {
    const int serial = ++suggestionSerial;
    if (lastRanking && lastRanking->sameAs(*this)) {
        suggestions = lastRanking->result;
        co_return;
    }
    // Copies: the UI thread may change the library while the worker ranks.
    auto inputs = std::make_shared<RankingInputs>(
        RankingInputs{tracks, events, embeddings, hidden, discovery, {}});
    // A damaged value fails here as it would on the spot, with its own error.
    QCoro::Task<std::shared_ptr<RankingInputs>> ranking = onWorker([inputs] {
        inputs->result = rankLocally(inputs->tracks, inputs->events, inputs->embeddings,
                                     inputs->hidden, inputs->discovery);
        return inputs;
    });
    const std::shared_ptr<RankingInputs> ranked = co_await ranking;
    lastRanking = ranked;
    // A ranking started later, or made on the spot since, wins.
    if (serial == suggestionSerial)
        suggestions = ranked->result;
}
