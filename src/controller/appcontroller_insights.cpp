#include "controller/appcontroller.h"

#include "async/tasks.h"
#include "insights/ranking.h"
#include "insights/stats.h"

void AppController::_localStats() {
    ++statsSerial;
    useStats(insights::statsOf(tracks, events));
}

QCoro::Task<> AppController::_localStatsAside(ListeningHistory history) {
    const int serial = ++statsSerial;
    // A damaged event fails here as it would on the spot, with its own error.
    QCoro::Task<JsonObject> making =
        onWorker([library = tracks, history] { return insights::statsOf(library, history); });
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

void AppController::_localSuggestions() {
    ++suggestionSerial;
    suggestions = insights::rankLocally(tracks, events, embeddings, hidden, discovery);
}

bool AppController::RankingInputs::sameAs(const AppController& c) const {
    return tracks.constData() == c.tracks.constData() && tracks.size() == c.tracks.size() &&
           discovery == c.discovery && hidden == c.hidden && events.isSameAs(c.events) &&
           embeddings.isSameAs(c.embeddings);
}

std::shared_ptr<const AppController::RankingInputs>
AppController::rank(std::shared_ptr<RankingInputs> inputs) {
    try {
        inputs->result = insights::rankLocally(inputs->tracks, inputs->events, inputs->embeddings,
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
        inputs->result = insights::rankLocally(inputs->tracks, inputs->events, inputs->embeddings,
                                               inputs->hidden, inputs->discovery);
        return inputs;
    });
    const std::shared_ptr<RankingInputs> ranked = co_await ranking;
    lastRanking = ranked;
    // A ranking started later, or made on the spot since, wins.
    if (serial == suggestionSerial)
        suggestions = ranked->result;
}
