#include "controller/appcontroller.h"
#include "controller/routes.h"
#include "controller/tasks.h"

#include <QUuid>

namespace {

const QString kAlreadyInMix = QStringLiteral("Трек уже в плейлисте.");
const QString kTrackSaved = QStringLiteral("Информация о треке сохранена.");

} // namespace

void AppController::replaceTrack(const Track& next) {
    for (Track& t : tracks) {
        if (t.id() == next.id()) {
            t = next;
            break;
        }
    }
    if (current && current->id() == next.id())
        current = next;
}

QCoro::Task<> AppController::saveHidden() {
    if (!store)
        co_return;
    JsonArray ids;
    ids.reserve(std::size_t(hidden.size()));
    for (const QString& id : std::as_const(hidden))
        ids.emplace_back(id);
    const QString key = QStringLiteral("hidden");
    co_await store->write(key, Json(std::move(ids)));
}

QCoro::Task<> AppController::saveMixes() {
    if (!store)
        co_return;
    JsonArray stored;
    stored.reserve(std::size_t(mixes.size()));
    for (const Mix& m : std::as_const(mixes))
        stored.push_back(m.toJson());
    const QString key = QStringLiteral("mixes");
    co_await store->write(key, Json(std::move(stored)));
}

void AppController::_unsettle(const routes::QueuedAction& action) {
    // Called with the local change, before anything is awaited: a refresh
    // merging in between must not take the server's older state over it.
    if (refreshing)
        unsettledActions.insert(action.id);
}

QCoro::Task<> AppController::queueAction(routes::QueuedAction action) {
    if (demo || !store)
        co_return;
    _unsettle(action);
    co_await store->enqueue(action.id, action.method, action.route, action.payload);
}

// ------------------------------------------------------------- likes and hidden tracks

QCoro::Task<> AppController::toggleLike(Track track) {
    const Track t = latest(track);
    const bool liked = !t.liked();
    const routes::QueuedAction like = routes::T4(t.id(), liked);
    _unsettle(like);
    const bool unhidden = liked && hidden.remove(t.id());
    if (unhidden)
        co_await saveHidden();
    replaceTrack(t.copy(false, liked));
    co_await _persistTracks();
    // The server learns of the un-hiding too; otherwise it would keep the
    // track hidden from its recommendations while the library shows it liked.
    if (unhidden)
        co_await queueAction(routes::T5(t.id(), false));
    co_await queueAction(like);
    // The ranking runs aside: over a large library it takes longer than a
    // frame.
    QCoro::Task<> ranking = _localSuggestionsAside();
    co_await ranking;
    notify();
    detach(sync(), "synchronising a like");
}

QCoro::Task<> AppController::hideTrack(Track track) {
    hidden.insert(track.id());
    const bool wasLiked = latest(track).liked();
    const routes::QueuedAction unlike = routes::T4(track.id(), false);
    if (wasLiked)
        _unsettle(unlike);
    replaceTrack(latest(track).copy(false, false));
    co_await _persistTracks();
    co_await saveHidden();
    co_await queueAction(routes::T5(track.id(), true));
    // Hiding drops the like; saying so to the server keeps a queued like of
    // the same track from bringing it back after the hide reached it.
    if (wasLiked)
        co_await queueAction(unlike);
    QCoro::Task<> ranking = _localSuggestionsAside();
    co_await ranking;
    notify();
    detach(sync(), "synchronising a hidden track");
}

QCoro::Task<> AppController::resetHidden() {
    const QList<QString> ids = hidden.values();
    for (const QString& id : ids)
        co_await queueAction(routes::T5(id, false));
    hidden.clear();
    co_await saveHidden();
    _localSuggestions();
    notify();
    detach(sync(), "synchronising shown tracks");
}

// ------------------------------------------------------------- track details

QCoro::Task<> AppController::editTrack(Track track, QMap<QString, QString> fields) {
    if (!isAdmin || !online || demo)
        co_return;
    try {
        const HttpResponse answer = co_await http->send(authorized(routes::T3(
            server, track.id(), fields.value(QStringLiteral("title")),
            fields.value(QStringLiteral("artist")), fields.value(QStringLiteral("album")),
            fields.value(QStringLiteral("genre")))));
        const Track edited = Track::fromServer(answer.expect(Json::Type::Object));
        // A downloaded copy and the local like outlive the server's answer.
        const Track local = latest(track);
        replaceTrack(edited.copy(!local.localPath(), local.liked(), local.localPath()));
        co_await _persistTracks();
        co_await recommend();
        notice(kTrackSaved);
    } catch (...) {
        noticeFailure();
    }
}

// ------------------------------------------------------------- playlists

QCoro::Task<> AppController::createMix(QString name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QString id;
    try {
        if (demo) {
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        } else {
            const HttpResponse answer =
                co_await http->send(authorized(routes::P3(server, trimmed)));
            const Json& newId = answer.expect(Json::Type::Object)[u"id"];
            if (!newId.isString())
                throw RecordError("the new playlist has no id");
            id = newId.toString();
        }
        mixes.append(Mix(id, trimmed, {}));
        co_await saveMixes();
        notify();
    } catch (...) {
        // A playlist that could not be stored is not shown either.
        if (!id.isEmpty() && mixes.removeIf([&](const Mix& m) { return m.id() == id; }) > 0)
            notify();
        noticeFailure();
    }
}

Mix AppController::latestMix(const Mix& mix) const {
    for (const Mix& m : mixes)
        if (m.id() == mix.id())
            return m;
    return mix;
}

void AppController::replaceMix(const Mix& next) {
    for (Mix& m : mixes)
        if (m.id() == next.id())
            m = next;
}

QCoro::Task<> AppController::addToMix(Mix mix, Track track) {
    const Mix m = latestMix(mix);
    if (m.trackIds().contains(track.id())) {
        notice(kAlreadyInMix);
        co_return;
    }
    const Mix next(m.id(), m.name(), m.trackIds() + QStringList{track.id()});
    const routes::QueuedAction change = routes::P4(next.id(), next.trackIds());
    _unsettle(change);
    replaceMix(next);
    co_await saveMixes();
    co_await queueAction(change);
    notice(QStringLiteral("Добавлено в «") + next.name() + QStringLiteral("»"));
    detach(sync(), "synchronising a playlist");
}

QCoro::Task<> AppController::removeFromMix(Mix mix, Track track) {
    const Mix m = latestMix(mix);
    QStringList ids = m.trackIds();
    ids.removeAll(track.id());
    const Mix next(m.id(), m.name(), ids);
    const routes::QueuedAction change = routes::P4(next.id(), next.trackIds());
    _unsettle(change);
    replaceMix(next);
    co_await saveMixes();
    co_await queueAction(change);
    notify();
    detach(sync(), "synchronising a playlist");
}
