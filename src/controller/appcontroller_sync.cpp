#include "controller/appcontroller.h"
#include "net/routes.h"

#include <QHash>
#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcSync, "tavune.sync")

namespace {

// The pending "like-" actions, by track id, with the state each will set.
QHash<QString, bool> pendingLikes(const QList<PendingAction>& actions) {
    QHash<QString, bool> likes;
    for (const PendingAction& a : actions) {
        if (!a.id.startsWith(u"like-"))
            continue;
        try {
            likes.insert(a.id.mid(5), Json::parse(a.payload.toUtf8())[u"enabled"].toBool());
        } catch (const JsonError&) {
            // A payload we did not write ourselves says nothing about the like.
        }
    }
    return likes;
}

QSet<QString> pendingMixes(const QList<PendingAction>& actions) {
    QSet<QString> ids;
    for (const PendingAction& a : actions)
        if (a.id.startsWith(u"mix-"))
            ids.insert(a.id.mid(4));
    return ids;
}

// The server no longer takes the token: its session has ended.
bool sessionEnded(const std::exception& e) {
    const auto* http = dynamic_cast<const HttpError*>(&e);
    return http && http->status() == 401;
}

// A refusal that sending the action again will not change: it is set aside.
// Not 401 (the session ended, and the action is good for the next one), 408
// or 429 (the server asks for a later try).
bool refusedForGood(const std::optional<int>& status) {
    return status && *status >= 400 && *status < 500 && *status != 401 && *status != 408 &&
           *status != 429;
}

// The library the server sent, merged with what only this player knows: a
// local copy survives (the server never names one), and a track whose like
// is still queued, or was queued since the refresh began (it may have been
// sent while the library was on its way and be missing from it), keeps the
// local like: it is at least as new as the queued payload.
QList<Track> mergeLibrary(const JsonArray& items, const QList<Track>& local,
                          const QHash<QString, bool>& queuedLikes, const QSet<QString>& unsettled) {
    QHash<QString, Track> remembered;
    remembered.reserve(local.size());
    for (const Track& t : local)
        remembered.insert(t.id(), t);
    QSet<QString> ownLikes(queuedLikes.keyBegin(), queuedLikes.keyEnd());
    for (const QString& action : unsettled)
        if (action.startsWith(u"like-"))
            ownLikes.insert(action.mid(5));
    QHash<QString, bool> likes;
    for (const QString& id : std::as_const(ownLikes)) {
        if (const auto known = remembered.constFind(id); known != remembered.cend())
            likes.insert(id, known->liked());
        else if (queuedLikes.contains(id))
            likes.insert(id, queuedLikes.value(id));
    }
    QList<Track> merged;
    merged.reserve(qsizetype(items.size()));
    SharedTexts texts;
    for (const Json& item : items) {
        const Track fresh = Track::fromServer(item, &texts);
        const auto known = remembered.constFind(fresh.id());
        const std::optional<QString> path =
            known != remembered.cend() ? known->localPath() : std::nullopt;
        const auto like = likes.constFind(fresh.id());
        merged.append(
            fresh.copy(!path, like != likes.cend() ? std::optional(*like) : std::nullopt, path));
    }
    return merged;
}

// The server's playlists, but for those changed here and not yet settled
// (queued, or queued since the refresh began), which keep the local version.
QList<Mix> mergeMixes(const QList<Mix>& server, const QList<Mix>& local,
                      QSet<QString> changedLocally, const QSet<QString>& unsettled) {
    for (const QString& action : unsettled)
        if (action.startsWith(u"mix-"))
            changedLocally.insert(action.mid(4));
    QHash<QString, Mix> localMixes;
    for (const Mix& m : local)
        localMixes.insert(m.id(), m);
    QList<Mix> next;
    next.reserve(server.size());
    for (const Mix& m : server) {
        const auto kept = localMixes.constFind(m.id());
        next.append(changedLocally.contains(m.id()) && kept != localMixes.cend() ? *kept : m);
    }
    return next;
}

// The fingerprints by track id; a repeated id keeps its first place and its
// last value.
JsonObject embeddingsByTrack(const JsonArray& vectors) {
    JsonObject byTrack;
    byTrack.reserve(vectors.size());
    QSet<QString> seen;
    for (const Json& e : vectors) {
        const QString id = requiredString(e, u"id");
        if (seen.contains(id))
            byTrack.insert(id, e);
        else
            byTrack.append(id, e);
        seen.insert(id);
    }
    return byTrack;
}

} // namespace

QCoro::Task<QList<Mix>> AppController::_serverMixes(HttpResponse playlists) {
    QList<Mix> found;
    for (const Json& playlist : playlists.expect(Json::Type::Array).toArray()) {
        const QString id = requiredString(playlist, u"id");
        const QString name = requiredString(playlist, u"name");
        const HttpResponse contents =
            co_await http->send(authorized(routes::playlistTracks(server, id)));
        QStringList ids;
        for (const Json& entry : contents.expect(Json::Type::Array).toArray())
            ids.append(requiredString(entry, u"id"));
        found.append(Mix(id, name, ids));
    }
    co_return found;
}

HttpRequest AppController::authorized(HttpRequest request) const {
    if (std::optional<QByteArray> value = authorizationFor(request.url, server, token))
        request.headers.append({"Authorization", std::move(*value)});
    return request;
}

QCoro::Task<> AppController::refresh(bool force) {
    if (demo || !store || (busy && !force) || !downloads.isEmpty() || refreshing)
        co_return;
    const StoreUse use(*this);
    LocalStore* s = store.get();
    refreshing = true;
    const int failedSyncsBefore = failedSyncs;
    unsettledActions.clear();
    bool failed = false;
    bool tellCap = false;
    try {
        const QList<PendingAction> queued = co_await s->pending();
        for (const PendingAction& a : queued)
            unsettledActions.insert(a.id);
        const HttpResponse me = co_await http->send(authorized(routes::currentUser(server)));
        isAdmin = me.expect(Json::Type::Object)[u"is_admin"].toBool();
        sessionExpired = false;

        co_await sync();

        const HttpResponse library = co_await http->send(authorized(routes::tracks(server)));
        const Json& items = library.expect(Json::Type::Array);
        libraryCapped = items.toArray().size() >= std::size_t(routes::trackLimit);
        tellCap = libraryCapped && !std::exchange(libraryCapTold, true);
        const QHash<QString, bool> queuedLikes = pendingLikes(co_await s->pending());
        // Merged after the last wait, so every edit made while the answers
        // were on their way is part of it.
        tracks = mergeLibrary(items.toArray(), tracks, queuedLikes, unsettledActions);
        indexTracks();
        co_await _persistTracks();

        // Statistics, storage, playlists and fingerprints at the same time.
        auto statsAnswer = http->send(authorized(routes::stats(server)));
        auto storageAnswer = http->send(authorized(routes::storage(server)));
        auto playlistsAnswer = http->send(authorized(routes::playlists(server)));
        auto embeddingsAnswer = http->send(authorized(routes::embeddings(server)));
        const HttpResponse statsReply = co_await statsAnswer;
        const HttpResponse storageReply = co_await storageAnswer;
        const HttpResponse playlistsReply = co_await playlistsAnswer;
        const HttpResponse embeddingsReply = co_await embeddingsAnswer;

        stats = statsReply.expect(Json::Type::Object).toObject();
        storage = storageReply.expect(Json::Type::Object).toObject();

        QCoro::Task<QList<Mix>> reading = _serverMixes(playlistsReply);
        const QList<Mix> serverMixes = co_await reading;
        const QSet<QString> queuedMixes = pendingMixes(co_await s->pending());
        mixes = mergeMixes(serverMixes, mixes, queuedMixes, unsettledActions);
        embeddings = embeddingsByTrack(embeddingsReply.expect(Json::Type::Array).toArray());

        const QString statsKey = QStringLiteral("stats");
        const QString embeddingsKey = QStringLiteral("embeddings");
        co_await s->write(statsKey, Json(stats));
        co_await saveMixes();
        co_await s->write(embeddingsKey, Json(embeddings));

        // Changes that could not be sent mean the server has not got
        // everything the player shows: it is not "on line" with it.
        online = failedSyncs == failedSyncsBefore;
        co_await recommend();
    } catch (const std::exception& e) {
        qCDebug(lcSync) << "refresh failed:" << e.what();
        online = false;
        failed = true;
        if (sessionEnded(e))
            sessionExpired = true;
    }
    if (failed) {
        // Offline, the home page ranks the library itself, on a worker: over
        // a large library that takes longer than a frame.
        try {
            QCoro::Task<> ranking = _localSuggestionsAside();
            co_await ranking;
        } catch (const std::exception& inner) {
            qCDebug(lcSync) << "local suggestions failed:" << inner.what();
        }
    }
    refreshing = false;
    // Once: the library shown is the server's first answer's worth, and the
    // person would not know otherwise that some of theirs is missing.
    if (tellCap)
        notice(libraryLimitText());
    notify();
}

QCoro::Task<> AppController::sync() {
    if (demo || !store || syncing)
        co_return;
    syncing = true;
    const StoreUse use(*this);
    // The account the queue belongs to. A switch of account during the run
    // ends it before the next request: what is left stays in this store for
    // this account's next sign-in, and never goes out with another's token.
    LocalStore* s = store.get();
    const QString to = server;
    const QString bearer = token;
    const int serial = accountSerial;
    const auto ours = [this, serial] { return accountSerial == serial; };
    try {
        const QList<PendingAction> actions = co_await s->pending();
        for (const PendingAction& action : actions) {
            if (!ours())
                break;
            const Json payload = Json::parse(action.payload.toUtf8());
            HttpRequest request = routes::replay(to, action.method, action.route, payload);
            if (std::optional<QByteArray> value = authorizationFor(request.url, to, bearer))
                request.headers.append({"Authorization", std::move(*value)});
            std::optional<int> refusal;
            try {
                co_await http->send(request);
            } catch (const HttpError& e) {
                if (!refusedForGood(e.status()))
                    throw;
                refusal = e.status();
            }
            if (!ours())
                break;
            if (refusal) {
                // Sending it again would be refused again, and every change
                // queued after it would wait for good.
                qCWarning(lcSync).nospace().noquote()
                    << "the server refused " << action.method << " " << action.route << " with "
                    << *refusal << "; the action is set aside";
                QCoro::Task<qsizetype> settingAside = s->setAsideRefused(action, *refusal);
                const qsizetype count = co_await settingAside;
                if (ours()) {
                    refusedActions = int(count);
                    notify();
                }
                continue;
            }
            if (std::exchange(sessionExpired, false))
                notify();
            // Deletes nothing when the action changed while it was on its way.
            co_await s->acknowledge(action.id, action.payload);
        }
    } catch (const std::exception& e) {
        qCDebug(lcSync) << "sync stopped:" << e.what();
        if (ours()) {
            online = false;
            ++failedSyncs;
            if (sessionEnded(e) && !std::exchange(sessionExpired, true))
                notify();
        }
    }
    syncing = false;
}

QCoro::Task<> AppController::forgetRefused() {
    if (!store)
        co_return;
    const StoreUse use(*this);
    const QString key = QString::fromLatin1(LocalStore::refusedKey);
    QCoro::Task<> writing = store->write(key, Json(JsonArray{}));
    co_await writing;
    refusedActions = 0;
    notify();
}

QCoro::Task<> AppController::_checkpoint(bool skipped) {
    if (!eventId || !current || listened < 1.0 || !store)
        co_return;
    const StoreUse use(*this);
    const QString id = *eventId;
    // The event's time was taken with its id.
    const qint64 started = playedAt ? playedAt->toMSecsSinceEpoch() : now().toMSecsSinceEpoch();
    const Json event = ListeningEvent::record(id, current->id(), listened, skipped, started);
    events = events.with(id, event);
    // Queued after the history is stored; until then, and until queued, it
    // waits here, so an event whose write failed is sent with a later one.
    if (!demo && !current->demo())
        unqueuedEvents.insert(id, event);
    LocalStore* s = store.get();
    // (Arguments and tasks named before co_await: see async/tasks.h.)
    const QString eventsKey = QStringLiteral("events");
    // The history as it is now, for the store and the statistics alike;
    // its text is made on the store's thread.
    const ListeningHistory history = events;
    const auto encode = [history] { return history.toText(); };
    QCoro::Task<> writing = s->writeEncoded(eventsKey, encode);
    co_await writing;
    const QList<QString> waiting = unqueuedEvents.keys();
    for (const QString& eventKey : waiting) {
        const routes::QueuedAction action = routes::listeningEvent(unqueuedEvents.value(eventKey));
        co_await s->enqueue(action.id, action.method, action.route, action.payload);
        unqueuedEvents.remove(eventKey);
    }
    checkpointFailed = false;
    // Over years of history they take tens of milliseconds: made aside.
    if (demo || !online) {
        QCoro::Task<> counting = _localStatsAside(history);
        co_await counting;
    }
}

QCoro::Task<> AppController::_checkpointBeforeMoving(bool skipped) {
    try {
        co_await _checkpoint(skipped);
    } catch (...) {
        // The event stays in memory and goes to the store with the next
        // checkpoint that can write; the music goes on meanwhile. One notice
        // until a checkpoint works again, not one per track.
        qCWarning(lcSync) << "a listening checkpoint failed";
        if (!std::exchange(checkpointFailed, true))
            noticeFailure();
    }
}

namespace {

const QString kTracksKey = QStringLiteral("tracks");

// Five thousand records take milliseconds to build: the store's thread
// builds them from a copy of the list (tracks never change).
auto tracksValue(QList<Track> library) {
    return [library = std::move(library)] {
        JsonArray array;
        array.reserve(std::size_t(library.size()));
        for (const Track& t : library)
            array.push_back(t.toJson());
        return Json(std::move(array));
    };
}

} // namespace

QCoro::Task<> AppController::_persistTracks() {
    if (!store)
        co_return;
    const StoreUse use(*this);
    const auto encode = tracksValue(tracks);
    QCoro::Task<> writing = store->writeEncoded(kTracksKey, encode);
    co_await writing;
}

void AppController::_persistTracks(LocalStore::Edit& edit) const {
    edit.writeEncoded(kTracksKey, tracksValue(tracks));
}

QCoro::Task<> AppController::recommend() {
    if (!demo && online) {
        try {
            const HttpResponse answer =
                co_await http->send(authorized(routes::recommendations(server, discovery)));
            QList<Suggestion> next;
            for (const Json& item : answer.expect(Json::Type::Array).toArray()) {
                const Suggestion s = Suggestion::fromJson(item);
                next.append(Suggestion(latest(s.track()), s.reason()));
            }
            suggestions = std::move(next);
            notify();
            co_return;
        } catch (const std::exception& e) {
            qCDebug(lcSync) << "server recommendations failed:" << e.what();
        }
    }
    try {
        _localSuggestions();
    } catch (const std::exception& e) {
        qCDebug(lcSync) << "local suggestions failed:" << e.what();
    }
    notify();
}
