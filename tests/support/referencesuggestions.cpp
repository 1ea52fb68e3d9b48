/*
 * Ranks the tracks that are not hidden and returns at most 24 suggestions, best first, each with
 * its reason. Liked artists, played track ids and the vectors of liked tracks are collected first,
 * because the scoring pass consults all three for each candidate. The controller is only read.
 */
#include "support/referencesuggestions.h"

#include "models/helpers.h"

namespace {
const QString kSimilar = QStringLiteral("Похожее звучание • офлайн");
const QString kNew = QStringLiteral("Новое для тебя из библиотеки");
const QString kFavourite = QStringLiteral("Исполнитель из избранного");
} // namespace

QList<Suggestion> referenceSuggestions(const AppController& c) {
    QSet<QString> likedArtists;
    for (const Track& t : c.tracks)
        if (t.liked())
            likedArtists.insert(t.artist());
    QSet<QString> playedIds;
    const Json history = c.events.toJson();
    for (const auto& [id, e] : history.toObject())
        playedIds.insert(e[u"track_id"].toString());
    QList<Json> likedVectors;
    for (const Track& t : c.tracks)
        if (t.liked() && c.embeddings.contains(t.id()))
            likedVectors.append(c.embeddings[t.id()]);
    auto numbers = [](const Json& e) {
        QList<double> out;
        for (const Json& v : e[u"values"].toArray())
            out.append(v.toDouble());
        return out;
    };
    struct Scored {
        QString reason;
        double score;
        Track track;
    };
    QList<Scored> scored;
    for (const Track& t : c.tracks) {
        if (c.hidden.contains(t.id()))
            continue;
        double similarity = 0.0;
        if (c.embeddings.contains(t.id())) {
            const Json& e = c.embeddings[t.id()];
            for (const Json& v : likedVectors) {
                // Vectors are compared only within the same model. The best match counts, and
                // starting from 0 means that negative or unavailable cosines do not lower the
                // score.
                if (v[u"model"].dump() != e[u"model"].dump())
                    continue;
                const double cos = cosine(numbers(e), numbers(v)).value_or(0.0);
                similarity = std::max(similarity, cos);
            }
        }
        const bool fresh = !playedIds.contains(t.id()) && !t.liked();
        const double jitter = t.colorSeed() / 65535.0 * 0.25;
        // With discovery 0.5, a liked artist, similarity 0.8, a fresh track and no jitter, this
        // gives 0.5 + 2.4 + 1.5 = 4.4. Jitter comes from the track's colour seed, not from a
        // random source.
        const double score = (likedArtists.contains(t.artist()) ? 1 - c.discovery : 0) +
                             3 * similarity + (fresh ? 3 * c.discovery : 0) + jitter;
        // Similarity is tested first, so a close match by a liked artist still gets kSimilar.
        const QString reason = similarity > 0.65                    ? kSimilar
                               : !likedArtists.contains(t.artist()) ? kNew
                                                                    : kFavourite;
        scored.append({reason, score, t});
    }
    // A stable sort leaves equal scores in library order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    QList<Suggestion> out;
    for (qsizetype i = 0; i < std::min<qsizetype>(24, scored.size()); ++i)
        out.append(Suggestion(scored[i].track, scored[i].reason));
    return out;
}
