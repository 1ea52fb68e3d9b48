#include "async/tasks.h"
#include "controller/appcontroller.h"
#include "net/routes.h"

#include <QUuid>

namespace {

const char* const kAlreadyInMix = QT_TRANSLATE_NOOP("AppController", "Трек уже в плейлисте.");
const char* const kTrackSaved = QT_TRANSLATE_NOOP("AppController", "Информация о треке сохранена.");

} // namespace

void AppController::replaceTrack(const Track& next) {
    if (const qsizetype i = trackPosition(next.id()); i >= 0)
        tracks[i] = next;
    if (current && current->id() == next.id())
        current = next;
}

namespace {

const QString kHiddenKey = QStringLiteral("hidden");
const QString kMixesKey = QStringLiteral("mixes");

Json hiddenValue(const QSet<QString>& hidden) {
    JsonArray ids;
    ids.reserve(std::size_t(hidden.size()));
    for (const QString& id : hidden)
        ids.emplace_back(id);
    return Json(std::move(ids));
}

Json mixesValue(const QList<Mix>& mixes) {
    JsonArray stored;
    stored.reserve(std::size_t(mixes.size()));
    for (const Mix& m : mixes)
        stored.push_back(m.toJson());
    return Json(std::move(stored));
}

} // namespace

QCoro::Task<> AppController::saveHidden() {
    if (!store)
        co_return;
    const StoreUse use(*this);
    co_await store->write(kHiddenKey, hiddenValue(hidden));
}

QCoro::Task<> AppController::saveMixes() {
    if (!store)
        co_return;
    const StoreUse use(*this);
    co_await store->write(kMixesKey, mixesValue(mixes));
}

void AppController::saveHidden(LocalStore::Edit& edit) const {
    edit.write(kHiddenKey, hiddenValue(hidden));
}

void AppController::saveMixes(LocalStore::Edit& edit) const {
    edit.write(kMixesKey, mixesValue(mixes));
}

void AppController::_unsettle(const routes::QueuedAction& action) {
    // Called with the local change, before anything is awaited: a refresh
    // merging in between must not take the server's older state over it.
    if (refreshing)
        unsettledActions.insert(action.id);
}

void AppController::queueAction(LocalStore::Edit& edit, const routes::QueuedAction& action) {
    if (demo)
        return;
    _unsettle(action);
    edit.enqueue(action.id, action.method, action.route, action.payload);
}

QCoro::Task<> AppController::_saveEdit(LocalStore::Edit edit) {
    if (!store || edit.isEmpty())
        co_return;
    const StoreUse use(*this);
    QCoro::Task<> committing = store->commit(std::move(edit));
    co_await committing;
}

// ------------------------------------------------------------- likes and hidden tracks

// Each edit below saves its values and queues its actions in one edit of the
// store: were the program to end between a saved like and its queued action,
// the next refresh would take the server's older state over the like.
//
// None is made while the account changes hands: the library it would
// change and the queue it would add to may already be the next account's.

QCoro::Task<> AppController::toggleLike(Track track) {
    if (switchingAccount)
        co_return;
    const Track t = latest(track);
    const bool liked = !t.liked();
    LocalStore::Edit edit;
    const bool unhidden = liked && hidden.remove(t.id());
    if (unhidden)
        saveHidden(edit);
    replaceTrack(t.copy(false, liked));
    _persistTracks(edit);
    // The server learns of the un-hiding too; otherwise it would keep the
    // track hidden from its recommendations while the library shows it liked.
    if (unhidden)
        queueAction(edit, routes::hideTrack(t.id(), false));
    queueAction(edit, routes::likeTrack(t.id(), liked));
    // (Named first, the edit holds closures: see async/tasks.h.)
    QCoro::Task<> saving = _saveEdit(std::move(edit));
    co_await saving;
    // The ranking runs aside: over a large library it takes longer than a
    // frame.
    QCoro::Task<> ranking = _localSuggestionsAside();
    co_await ranking;
    notify();
    detach(sync(), "synchronising a like");
}

QCoro::Task<> AppController::hideTrack(Track track) {
    if (switchingAccount)
        co_return;
    hidden.insert(track.id());
    const bool wasLiked = latest(track).liked();
    replaceTrack(latest(track).copy(false, false));
    LocalStore::Edit edit;
    _persistTracks(edit);
    saveHidden(edit);
    queueAction(edit, routes::hideTrack(track.id(), true));
    // Hiding drops the like; saying so to the server keeps a queued like of
    // the same track from bringing it back after the hide reached it.
    if (wasLiked)
        queueAction(edit, routes::likeTrack(track.id(), false));
    QCoro::Task<> saving = _saveEdit(std::move(edit));
    co_await saving;
    QCoro::Task<> ranking = _localSuggestionsAside();
    co_await ranking;
    notify();
    detach(sync(), "synchronising a hidden track");
}

QCoro::Task<> AppController::resetHidden() {
    if (switchingAccount)
        co_return;
    LocalStore::Edit edit;
    for (const QString& id : std::as_const(hidden))
        queueAction(edit, routes::hideTrack(id, false));
    hidden.clear();
    saveHidden(edit);
    QCoro::Task<> saving = _saveEdit(std::move(edit));
    co_await saving;
    _localSuggestions();
    notify();
    detach(sync(), "synchronising shown tracks");
}

// ------------------------------------------------------------- track details

QCoro::Task<> AppController::editTrack(Track track, QMap<QString, QString> fields) {
    if (!isAdmin || !online || demo || switchingAccount)
        co_return;
    try {
        const HttpResponse answer = co_await http->send(authorized(routes::editTrack(
            server, track.id(), fields.value(QStringLiteral("title")),
            fields.value(QStringLiteral("artist")), fields.value(QStringLiteral("album")),
            fields.value(QStringLiteral("genre")))));
        const Track edited = Track::fromServer(answer.expect(Json::Type::Object));
        // A downloaded copy and the local like outlive the server's answer.
        const Track local = latest(track);
        replaceTrack(edited.copy(!local.localPath(), local.liked(), local.localPath()));
        co_await _persistTracks();
        co_await recommend();
        notice(tr(kTrackSaved));
    } catch (...) {
        noticeFailure();
    }
}

// ------------------------------------------------------------- playlists

QCoro::Task<> AppController::createMix(QString name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || switchingAccount)
        co_return;
    QString id;
    try {
        if (demo) {
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        } else {
            const HttpResponse answer =
                co_await http->send(authorized(routes::createPlaylist(server, trimmed)));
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
    if (switchingAccount)
        co_return;
    const Mix m = latestMix(mix);
    if (m.trackIds().contains(track.id())) {
        notice(tr(kAlreadyInMix));
        co_return;
    }
    const Mix next(m.id(), m.name(), m.trackIds() + QStringList{track.id()});
    const routes::QueuedAction change = routes::setPlaylistTracks(next.id(), next.trackIds());
    replaceMix(next);
    LocalStore::Edit edit;
    saveMixes(edit);
    queueAction(edit, change);
    QCoro::Task<> saving = _saveEdit(std::move(edit));
    co_await saving;
    notice(tr("Добавлено в «%1»").arg(next.name()));
    detach(sync(), "synchronising a playlist");
}

QCoro::Task<> AppController::removeFromMix(Mix mix, Track track) {
    if (switchingAccount)
        co_return;
    const Mix m = latestMix(mix);
    QStringList ids = m.trackIds();
    ids.removeAll(track.id());
    const Mix next(m.id(), m.name(), ids);
    const routes::QueuedAction change = routes::setPlaylistTracks(next.id(), next.trackIds());
    replaceMix(next);
    LocalStore::Edit edit;
    saveMixes(edit);
    queueAction(edit, change);
    QCoro::Task<> saving = _saveEdit(std::move(edit));
    co_await saving;
    notify();
    detach(sync(), "synchronising a playlist");
}
