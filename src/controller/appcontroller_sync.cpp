#include "controller/appcontroller.h"

QCoro::Task<> AppController::refresh(bool force) {
    if (demo || (busy && !force) || !downloads.isEmpty() || refreshing)
        co_return;
    refreshing = true;
    // The server round trip arrives with the protocol layer; until then the
    // player works from its cache and counts as offline.
    online = false;
    _localSuggestions();
    refreshing = false;
    notify();
}

QCoro::Task<> AppController::sync() {
    if (demo || !store || syncing)
        co_return;
    co_return;
}

QCoro::Task<> AppController::_checkpoint(bool skipped) {
    if (!eventId || !current || listened < 1.0 || !store)
        co_return;
    const QString id = *eventId;
    JsonObject event;
    event.append(QStringLiteral("id"), id);
    event.append(QStringLiteral("track_id"), current->id());
    event.append(QStringLiteral("listened_seconds"), listened);
    event.append(QStringLiteral("skipped"), skipped);
    event.append(QStringLiteral("played_at"),
                 playedAt ? playedAt->toUTC().toString(Qt::ISODateWithMs) : QString());
    events.insert(id, Json(event));
    const bool queue = !demo && !current->demo();
    // (Arguments are built before co_await: g++ 12 miscompiles QStringLiteral
    // inside a co_await expression.)
    const QString eventsKey = QStringLiteral("events");
    co_await store->write(eventsKey, Json(events));
    if (queue) {
        const Json body(JsonObject{{eventsKey, JsonArray{Json(event)}}});
        const QString actionId = QStringLiteral("event-") + id;
        const QString method = QStringLiteral("POST");
        const QString route = QStringLiteral("/api/events");
        co_await store->enqueue(actionId, method, route, body);
    }
    if (demo || !online)
        _localStats();
}

QCoro::Task<> AppController::_persistTracks() {
    if (!store)
        co_return;
    JsonArray array;
    array.reserve(std::size_t(tracks.size()));
    for (const Track& t : std::as_const(tracks))
        array.push_back(t.toJson());
    const QString key = QStringLiteral("tracks");
    co_await store->write(key, Json(std::move(array)));
}
