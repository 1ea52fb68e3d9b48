#include "insights/ranking.h"

#include "models/helpers.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <span>
#include <unordered_map>

namespace {

[[noreturn]] void badShape(const QString& what) {
    throw RecordError(what.toStdString());
}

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

// Eight lanes of single precision (GCC's vector extension): one AVX register
// in the x86-64-v3 build below, two SSE registers in the other.
using Lanes = float __attribute__((vector_size(32)));

// Candidates, and liked vectors, compared in one pass of the kernel below.
constexpr int kRows = 4;
constexpr int kCols = 2;

// The dot products of kRows unit vectors with kCols others, in single
// precision. Each value loaded serves several products, and a block of
// candidates reads each liked vector once instead of once per candidate (the
// liked vectors of a large library do not fit in the processor's nearest
// caches). Built for the x86-64-v3 level too (AVX2 with fused multiply-add)
// where the processor has it. The values only pick which liked vectors are
// compared exactly: see similaritiesOf().
__attribute__((target_clones("arch=x86-64-v3", "default"))) void
fastDots(const float* const* rows, const float* const* cols, std::size_t n, float* out) {
    Lanes acc[kRows][kCols] = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Lanes col[kCols];
#pragma GCC unroll 2
        for (int k = 0; k < kCols; ++k)
            std::memcpy(&col[k], cols[k] + i, sizeof(Lanes));
#pragma GCC unroll 4
        for (int r = 0; r < kRows; ++r) {
            Lanes row;
            std::memcpy(&row, rows[r] + i, sizeof row);
#pragma GCC unroll 2
            for (int k = 0; k < kCols; ++k)
                acc[r][k] += row * col[k];
        }
    }
    for (int r = 0; r < kRows; ++r) {
        for (int k = 0; k < kCols; ++k) {
            float sum = 0;
            for (int lane = 0; lane < 8; ++lane)
                sum += acc[r][k][lane];
            for (std::size_t t = i; t < n; ++t)
                sum += rows[r][t] * cols[k][t];
            out[r * kCols + k] = sum;
        }
    }
}

// The largest cosine of each of up to kRows usable vectors of one length
// with `liked`, the usable liked vectors of their model and length, never
// below 0. `approx` is room for the fast pass, kept between calls.
//
// A single-precision pass finds the liked vectors that come close to the best
// value; cosine() is then computed exactly for those alone, so each result is
// bit for bit what comparing with every liked vector of the model through
// cosine() gives (the others have no cosine with these). The margin is far
// above the rounding error of the fast pass (about 1e-6 for 512 values).
void similaritiesOf(std::span<const Vector* const> block, std::span<const Vector* const> liked,
                    std::vector<float>& approx, double* out) {
    constexpr float kMargin = 1e-3f;
    // A short block repeats its last vector; those products are not used.
    const float* rows[kRows];
    for (std::size_t r = 0; r < std::size_t(kRows); ++r)
        rows[r] = block[std::min(r, block.size() - 1)]->unit.data();
    const std::size_t n = block.front()->values.size();
    // approx[c * kRows + r]: row r with liked vector c.
    approx.resize(liked.size() * kRows);
    float best[kRows] = {};
    float products[kRows * kCols];
    for (std::size_t c = 0; c < liked.size(); c += kCols) {
        const float* cols[kCols];
        for (std::size_t k = 0; k < std::size_t(kCols); ++k)
            cols[k] = liked[std::min(c + k, liked.size() - 1)]->unit.data();
        fastDots(rows, cols, n, products);
        for (std::size_t k = 0; k < std::size_t(kCols) && c + k < liked.size(); ++k) {
            for (std::size_t r = 0; r < std::size_t(kRows); ++r) {
                const float p = products[r * kCols + k];
                approx[(c + k) * kRows + r] = p;
                best[r] = std::max(best[r], p);
            }
        }
    }
    for (std::size_t r = 0; r < block.size(); ++r) {
        double similarity = 0.0;
        for (std::size_t c = 0; c < liked.size(); ++c) {
            if (approx[c * kRows + r] < best[r] - kMargin)
                continue;
            if (const auto exact = cosine(block[r]->values, liked[c]->values))
                similarity = std::max(similarity, *exact);
        }
        out[r] = similarity;
    }
}

struct Candidate {
    QString reason;
    double score;
    qsizetype track;
};

} // namespace

QList<Suggestion> insights::rankLocally(const QList<Track>& tracks, const ListeningHistory& events,
                                        const JsonObject& embeddings, const QSet<QString>& hidden,
                                        double discovery) {
    QSet<QString> likedArtists;
    for (const Track& t : std::as_const(tracks))
        if (t.liked())
            likedArtists.insert(t.artist());
    // Events read together share each track id's text (a few thousand
    // tracks over years of history), so each text is looked at once: by its
    // place first, cheap to hash, and by its characters only when new.
    QSet<QString> playedIds;
    QSet<std::pair<const QChar*, qsizetype>> seenTexts;
    events.forEach([&](const ListeningEvent& e) {
        const QString& id = e.trackId();
        const std::pair<const QChar*, qsizetype> text(id.constData(), id.size());
        if (seenTexts.contains(text))
            return;
        seenTexts.insert(text);
        playedIds.insert(id);
    });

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

    // Which tracks may be suggested: each id looked up among the hidden once.
    std::vector<char> shown(std::size_t(tracks.size()));
    for (qsizetype i = 0; i < tracks.size(); ++i)
        shown[std::size_t(i)] = !hidden.contains(tracks[i].id());
    // The visible tracks' similarities, gathered by the liked vectors they
    // are compared with and by length, then worked out block by block.
    std::vector<double> similarities(std::size_t(tracks.size()), 0.0);
    std::map<std::pair<const std::vector<const Vector*>*, std::size_t>,
             std::vector<std::pair<qsizetype, const Vector*>>>
        toCompare;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (!shown[std::size_t(i)])
            continue;
        const Vector* e = vectorOf(t.id());
        if (!e || !e->usable)
            continue;
        const auto group = likedByModel.constFind(e->modelKey);
        if (group != likedByModel.cend())
            toCompare[{&*group, e->values.size()}].emplace_back(i, e);
    }
    std::vector<float> approx;
    for (const auto& [with, found] : toCompare) {
        std::vector<const Vector*> liked;
        for (const Vector* v : *with.first)
            if (v->usable && v->values.size() == with.second)
                liked.push_back(v);
        // With nothing to compare with, every similarity stays 0.
        if (liked.empty())
            continue;
        for (std::size_t b = 0; b < found.size(); b += kRows) {
            const std::size_t count = std::min<std::size_t>(kRows, found.size() - b);
            const Vector* block[kRows];
            double result[kRows];
            for (std::size_t r = 0; r < count; ++r)
                block[r] = found[b + r].second;
            similaritiesOf(std::span(block, count), liked, approx, result);
            for (std::size_t r = 0; r < count; ++r)
                similarities[std::size_t(found[b + r].first)] = result[r];
        }
    }

    std::vector<Candidate> candidates;
    candidates.reserve(std::size_t(tracks.size()));
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (!shown[std::size_t(i)])
            continue;
        const double similarity = similarities[std::size_t(i)];
        const bool fresh = !playedIds.contains(t.id()) && !t.liked();
        const double jitter = t.colorSeed() / 65535.0 * 0.25;
        const bool likedArtist = likedArtists.contains(t.artist());
        const double score = (likedArtist ? 1 - discovery : 0) + 3 * similarity +
                             (fresh ? 3 * discovery : 0) + jitter;
        // Kept in Russian like the server's reasons; the views translate
        // them as they show them, so a switch of language needs no new ranking.
        QString reason;
        if (similarity > 0.65)
            reason = QString::fromUtf8(QT_TRANSLATE_NOOP("Ranking", "Похожее звучание • офлайн"));
        else if (!likedArtist)
            reason =
                QString::fromUtf8(QT_TRANSLATE_NOOP("Ranking", "Новое для тебя из библиотеки"));
        else
            reason = QString::fromUtf8(QT_TRANSLATE_NOOP("Ranking", "Исполнитель из избранного"));
        candidates.push_back({std::move(reason), score, i});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    QList<Suggestion> result;
    for (std::size_t k = 0; k < std::min<std::size_t>(24, candidates.size()); ++k)
        result.append(Suggestion(tracks[candidates[k].track], candidates[k].reason));
    return result;
}
