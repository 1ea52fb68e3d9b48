#include "async/tasks.h"
#include "controller/appcontroller.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

const char* const kOffline =
    QT_TRANSLATE_NOOP("AppController", "Скачай этот трек заранее, чтобы слушать офлайн.");
const char* const kSleepStopped =
    QT_TRANSLATE_NOOP("AppController", "Таймер сна остановил музыку.");
const char* const kFilterRefused =
    QT_TRANSLATE_NOOP("AppController", "Этот аудиодвижок не поддерживает выбранный фильтр.");

qsizetype indexOfId(const QList<Track>& list, const QString& id) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id() == id)
            return i;
    return -1;
}

qsizetype indexOfId(const QList<Track>& list, const std::optional<Track>& track) {
    return track ? indexOfId(list, track->id()) : -1;
}

// Takes a track's entry out of the queue, and out of what was put to play
// next, to be put somewhere else.
void takeOut(QList<Track>& queue, QStringList& upNext, const QString& id) {
    if (const qsizetype was = indexOfId(queue, id); was >= 0)
        queue.removeAt(was);
    upNext.removeAll(id);
}

} // namespace

const QList<std::pair<QString, QString>>& AppController::eqPresets() {
    static const QList<std::pair<QString, QString>> presets = {
        // The names are kept (the saved sound settings hold them) and
        // translated where they are shown.
        {QString::fromUtf8(QT_TRANSLATE_NOOP("AppController", "Выключен")), QString()},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("AppController", "Бас")),
         QStringLiteral("lavfi=[equalizer=f=90:t=q:w=0.7:g=5]")},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("AppController", "Вокал")),
         QStringLiteral("lavfi=[equalizer=f=2200:t=q:w=1:g=3]")},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("AppController", "Мягкий")),
         QStringLiteral("lavfi=[equalizer=f=8000:t=q:w=0.7:g=-4]")},
    };
    return presets;
}

Track AppController::latest(const Track& track) const {
    const Track* known = trackById(track.id());
    return known ? *known : track;
}

void AppController::indexTracks() {
    trackIndex.clear();
    trackIndex.reserve(tracks.size());
    // Backwards, so that an id the list holds twice finds its first place, as
    // a search from the start does. (at(): the list is shared, and a write
    // access would copy it.)
    for (qsizetype i = tracks.size() - 1; i >= 0; --i)
        trackIndex.insert(tracks.at(i).id(), i);
}

qsizetype AppController::trackPosition(const QString& id) const {
    const auto it = trackIndex.constFind(id);
    if (it != trackIndex.cend() && *it < tracks.size() && tracks[*it].id() == id)
        return *it;
    // Every operation that gives `tracks` another list indexes it again, so
    // the index finds every track but where the list was written from
    // outside them (tests set the library directly). An id it does not know,
    // rare (a track gone from the library, an outside track), is looked for
    // in the list itself.
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (tracks[i].id() == id)
            return i;
    return -1;
}

const Track* AppController::trackById(const QString& id) const {
    const qsizetype i = trackPosition(id);
    return i < 0 ? nullptr : &tracks[i];
}

// ------------------------------------------------------------- play requests

QCoro::Task<> AppController::playTrack(Track track, std::optional<QList<Track>> from,
                                       double startAt) {
    if (switchingAccount)
        co_return;
    // The engine loads (the first time) while the request waits its turn.
    audio->player()->startEngine();
    const int serial = ++playSerial;
    std::function<QCoro::Task<>()> step = [this, track, from, serial, startAt] {
        return _playTrackNow(track, from, serial, startAt);
    };
    // (Named first: see async/tasks.h.)
    QCoro::Task<> chained = onPlayChain(std::move(step));
    co_await chained;
}

QCoro::Task<> AppController::onPlayChain(std::function<QCoro::Task<>()> step) {
    // The chain's tail never fails, so a failed request cannot block the
    // ones after it; the step's own failure still reaches its caller.
    const QFuture<void> before = playChain;
    auto tail = std::make_shared<QPromise<void>>();
    tail->start();
    playChain = tail->future();
    co_await before;
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = step();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    tail->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppController::_playTrackNow(Track track, std::optional<QList<Track>> from,
                                           int serial, double startAt) {
    if (serial != playSerial)
        co_return;
    // Whatever plays now, the track brought back from the last run is no
    // longer waiting to be opened.
    resumeAt.reset();
    track = latest(track);
    if (!track.localPath() && !(online && !demo)) {
        notice(tr(kOffline));
        co_return;
    }
    const bool skipped = current && position < duration - 2;
    co_await _checkpointBeforeMoving(skipped);
    if (serial != playSerial)
        co_return;

    eventId.reset();
    listened = 0;
    handedNext.clear();
    co_await audio->stop();

    if (!from) {
        if (indexOfId(queue, track) < 0)
            queue = {track};
    } else {
        QList<Track> next;
        next.reserve(from->size());
        for (const Track& entry : std::as_const(*from))
            next.append(latest(entry));
        // A tap in the queue itself keeps what was put to play next.
        const bool same =
            std::equal(next.cbegin(), next.cend(), queue.cbegin(), queue.cend(),
                       [](const Track& a, const Track& b) { return a.id() == b.id(); });
        queue = std::move(next);
        if (!same)
            upNext.clear();
    }
    current = track;
    upNext.removeAll(track.id());
    position = startAt;
    duration = track.durationSeconds();
    buffering = true;
    notify();
    rememberPlayback();

    try {
        StreamSource source;
        if (track.localPath())
            source.url = *track.localPath();
        else
            source = co_await _streamSource(routes::trackStream(server, track.id()));
        if (serial != playSerial)
            co_return;
        QCoro::Task<> opening = _openAndPlay(source, track, track.album(), serial, true, startAt);
        co_await opening;
    } catch (...) {
        noticeFailure();
    }
    if (serial == playSerial) {
        buffering = false;
        notify();
        detach(_handNext(serial), "handing the engine the track that follows");
    }
}

QCoro::Task<> AppController::_openAndPlay(StreamSource source, Track track, QString album,
                                          int serial, bool listening, double startAt) {
    // Before the source loads, so its first samples already play as chosen.
    co_await audio->player()->setLevelling(levelling);
    co_await audio->player()->setGapless(gapless);
    // The engine can seek only once the source plays, so it plays from the
    // start for a moment: silent until it is where it should start.
    if (startAt > 0)
        co_await audio->player()->setVolume(0);
    co_await audio->open(source.url, track.id(), track.title(), track.artist(), album,
                         source.headers);
    if (serial != playSerial)
        co_return;
    if (startAt > 0) {
        MpvPlayer* player = audio->player();
        const QDeadlineTimer deadline(5000);
        while (player->state().positionUs <= 0 && !deadline.hasExpired()) {
            auto moved =
                qCoro(player, &MpvPlayer::positionChanged,
                      std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
            co_await moved;
        }
        if (serial != playSerial)
            co_return;
        co_await audio->seek(std::llround(startAt * 1000) * 1000);
    }
    if (listening) {
        eventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        playedAt = QDateTime::currentDateTimeUtc();
        listened = 0;
    }
    co_await audio->player()->setVolume(volume * 100);
    co_await audio->player()->setRate(speed);
}

QCoro::Task<AppController::StreamSource> AppController::_streamSource(HttpRequest route) {
    route.headersOnly = true;
    const HttpResponse head = co_await http->send(authorized(std::move(route)));
    StreamSource source;
    source.url = head.url.toString(QUrl::FullyEncoded);
    if (const std::optional<QByteArray> value = authorizationFor(head.url, server, token))
        source.headers = HttpHeaders{{QStringLiteral("Authorization"), QString::fromUtf8(*value)}};
    co_return source;
}

// ------------------------------------------------------------- moving in the queue

std::optional<Track> AppController::followingTrack(bool ended) const {
    if (queue.isEmpty())
        return std::nullopt;
    if (ended && repeatMode == RepeatMode::One && current)
        return current;
    const qsizetype i = indexOfId(queue, current);
    if (shuffle && queue.size() > 1) {
        // What the person put to play next comes first, in the order given.
        for (const QString& id : upNext)
            if (const qsizetype at = indexOfId(queue, id); at >= 0 && at != i)
                return queue[at];
        QList<Track> others;
        for (const Track& t : std::as_const(queue))
            if (!current || t.id() != current->id())
                others.append(t);
        // Every entry is the current track: nothing else to pick, so it plays again.
        return others.isEmpty() ? queue.first()
                                : others[QRandomGenerator::global()->bounded(others.size())];
    }
    if (i + 1 < queue.size())
        return queue[i + 1];
    if (ended && repeatMode != RepeatMode::All)
        return std::nullopt;
    return queue.first();
}

QCoro::Task<> AppController::next(bool ended) {
    if (queue.isEmpty())
        co_return;
    const std::optional<Track> following = followingTrack(ended);
    if (!following) {
        co_await _checkpointBeforeMoving();
        co_await audio->pause();
        co_return;
    }
    co_await playTrack(*following);
}

QCoro::Task<> AppController::_handNext(int serial) {
    // Not on the play chain: a slow answer for a stream must not hold up the
    // listener's next request. The latest hand-over wins.
    const int handing = ++handSerial;
    std::optional<Track> following = gapless ? followingTrack(true) : std::nullopt;
    StreamSource source;
    if (following) {
        following = latest(*following);
        if (following->localPath()) {
            source.url = *following->localPath();
        } else if (online && !demo) {
            try {
                source = co_await _streamSource(routes::trackStream(server, following->id()));
            } catch (...) {
                // Not handed over: the ordinary load at the end of the track
                // tries again and says what went wrong.
                source = {};
            }
        }
    }
    if (serial != playSerial || handing != handSerial)
        co_return;
    if (source.url.isEmpty()) {
        // Nothing waits in the engine unless something was handed to it.
        if (handedNext.isEmpty())
            co_return;
        QCoro::Task<> clearing = audio->setNext({}, {}, {}, {}, {});
        co_await clearing;
        co_return;
    }
    handedNext.insert(source.url, *following);
    QCoro::Task<> setting = audio->setNext(source.url, following->id(), following->title(),
                                           following->artist(), following->album(), source.headers);
    co_await setting;
}

QCoro::Task<> AppController::_advanceTo(Track track, int serial, std::optional<QString> leaving) {
    if (serial != playSerial || eventId != leaving)
        co_return;
    // The track before ended by itself: not skipped. The checkpoint takes
    // the leaving event's values as it starts; the new track is the current
    // one at once, in the turn that described it to the media controls, so
    // they never show it with the track before's record.
    QCoro::Task<> storing = _checkpointBeforeMoving(false);
    const PlayerState& player = audio->player()->state();
    current = latest(track);
    upNext.removeAll(current->id());
    // The engine may have reported the new track's progress already.
    position = double(player.positionUs / 1000) / 1000.0;
    duration = player.durationUs > 0 ? double(player.durationUs / 1000) / 1000.0
                                     : current->durationSeconds();
    eventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    playedAt = QDateTime::currentDateTimeUtc();
    listened = 0;
    notify();
    rememberPlayback();
    detach(_handNext(serial), "handing the engine the track that follows");
    co_await storing;
}

void AppController::handNextAgain() {
    if (current)
        detach(_handNext(playSerial), "handing the engine the track that follows");
}

// ------------------------------------------------------------- editing the queue

void AppController::playNext(const Track& track) {
    if (current && current->id() == track.id())
        return;
    const Track entry = latest(track);
    takeOut(queue, upNext, entry.id());
    // After the playing track and what was put there before it, so tracks
    // put to play next play in the order they were put.
    qsizetype at = indexOfId(queue, current) + 1;
    while (at < queue.size() && upNext.contains(queue[at].id()))
        ++at;
    queue.insert(at, entry);
    upNext.append(entry.id());
    queueEdited();
    notice(tr("«%1» зазвучит следующим.").arg(entry.title()));
}

void AppController::addToQueue(const Track& track) {
    if (current && current->id() == track.id())
        return;
    const Track entry = latest(track);
    takeOut(queue, upNext, entry.id());
    queue.append(entry);
    queueEdited();
    notice(tr("«%1» в конце очереди.").arg(entry.title()));
}

void AppController::removeFromQueue(qsizetype row) {
    if (row < 0 || row >= queue.size() || (current && queue[row].id() == current->id()))
        return;
    upNext.removeAll(queue[row].id());
    queue.removeAt(row);
    queueEdited();
}

void AppController::moveInQueue(qsizetype from, qsizetype to) {
    if (from < 0 || from >= queue.size() || to < 0 || to >= queue.size() || from == to)
        return;
    queue.move(from, to);
    queueEdited();
}

void AppController::clearQueue() {
    QList<Track> kept;
    if (const qsizetype at = indexOfId(queue, current); at >= 0)
        kept.append(queue[at]);
    if (kept.size() == queue.size())
        return;
    queue = std::move(kept);
    upNext.clear();
    queueEdited();
}

void AppController::queueEdited() {
    notify();
    rememberPlayback();
    handNextAgain();
}

QCoro::Task<> AppController::previous() {
    if (position > 3) {
        co_await seek(0);
        co_return;
    }
    if (queue.isEmpty())
        co_return;
    const qsizetype i = indexOfId(queue, current);
    co_await playTrack(queue[std::max<qsizetype>(i - 1, 0)]);
}

QCoro::Task<> AppController::seek(double seconds) {
    const double clamped = std::clamp(seconds, 0.0, std::max(duration, 0.0));
    // Nothing is open yet: it starts there when played.
    if (resumeAt) {
        resumeAt = clamped;
        position = clamped;
        notify();
        rememberPlayback();
        co_return;
    }
    const qint64 ms = std::llround(clamped * 1000);
    co_await audio->seek(ms * 1000);
}

QCoro::Task<> AppController::togglePlay() {
    // A media key or Space before the library is there: acted on once it is.
    // The engine starts loading now, so that the play does not wait for it
    // after the library.
    if (!ready) {
        playWhenReady = true;
        audio->player()->startEngine();
        co_return;
    }
    if (!current) {
        if (!tracks.isEmpty())
            co_await playTrack(tracks.first(), tracks);
        co_return;
    }
    // The track of the last run is opened only now, at the place it was left.
    if (resumeAt) {
        co_await playTrack(*current, std::nullopt, *resumeAt);
        co_return;
    }
    co_await audio->player()->playOrPause();
    // The player reports the new state later; its own record is current now.
    if (!audio->player()->state().playing) {
        co_await _checkpointBeforeMoving();
        detach(sync(), "synchronising after a pause");
    }
}

// ------------------------------------------------------------- settings of the sound

void AppController::toggleShuffle() {
    shuffle = !shuffle;
    notify();
    rememberPlayback();
    handNextAgain();
}

void AppController::cycleRepeat() {
    repeatMode = repeatMode == RepeatMode::Off   ? RepeatMode::All
                 : repeatMode == RepeatMode::All ? RepeatMode::One
                                                 : RepeatMode::Off;
    notify();
    rememberPlayback();
    handNextAgain();
}

QCoro::Task<> AppController::setGapless(bool on) {
    gapless = on;
    co_await audio->player()->setGapless(on);
    notify();
    rememberPlayback();
    handNextAgain();
}

QCoro::Task<> AppController::setLevelling(MpvPlayer::Levelling mode) {
    levelling = mode;
    co_await audio->player()->setLevelling(mode);
    notify();
    rememberPlayback();
}

QCoro::Task<> AppController::setVolume(double v) {
    volume = v;
    co_await audio->player()->setVolume(v * 100);
    notify();
    rememberPlayback();
}

QCoro::Task<> AppController::setSpeed(double rate) {
    speed = rate;
    co_await audio->player()->setRate(rate);
    notify();
    rememberPlayback();
}

QCoro::Task<> AppController::setEq(QString name) {
    QString filter;
    for (const auto& [preset, af] : eqPresets())
        if (preset == name)
            filter = af;
    try {
        co_await audio->player()->setAudioFilter(filter);
    } catch (...) {
        notice(tr(kFilterRefused));
        co_return;
    }
    eqPreset = name;
    notify();
    rememberPlayback();
}

void AppController::sleep(int minutes) {
    if (sleepTimer) {
        sleepTimer->stop();
        sleepTimer->deleteLater();
        sleepTimer = nullptr;
    }
    sleepAt = minutes != 0 ? std::optional(now().addSecs(qint64(minutes) * 60)) : std::nullopt;
    if (minutes > 0) {
        sleepTimer = new QTimer(this);
        sleepTimer->setSingleShot(true);
        sleepTimer->setTimerType(Qt::VeryCoarseTimer);
        connect(sleepTimer, &QTimer::timeout, this, [this] {
            detach(audio->pause(), "pausing for the sleep timer");
            sleepAt.reset();
            notice(tr(kSleepStopped));
        });
        sleepTimer->start(std::chrono::minutes(minutes));
    }
    notify();
}

// ------------------------------------------------------------- playback across runs

Json AppController::playbackState() const {
    JsonArray ids;
    ids.reserve(std::size_t(queue.size()));
    for (const Track& t : std::as_const(queue))
        ids.emplace_back(t.id());
    return Json(JsonObject{
        {QStringLiteral("queue"), Json(std::move(ids))},
        {QStringLiteral("current"), current ? Json(current->id()) : Json()},
        {QStringLiteral("position"), Json(resumeAt.value_or(position))},
        {QStringLiteral("volume"), Json(volume)},
        {QStringLiteral("shuffle"), Json(shuffle)},
        {QStringLiteral("repeat"), Json(int(repeatMode))},
        {QStringLiteral("speed"), Json(speed)},
        {QStringLiteral("eq"), Json(eqPreset)},
        {QStringLiteral("gapless"), Json(gapless)},
        {QStringLiteral("levelling"), Json(int(levelling))},
    });
}

void AppController::restorePlayback(const Json& saved) {
    if (!saved.isObject())
        return;
    // Each value is taken only when it is one the player could have saved:
    // anything else keeps what a first start has.
    const Json& v = saved[u"volume"];
    if (v.isNumber())
        volume = std::clamp(v.toDouble(), 0.0, 1.0);
    if (const Json& s = saved[u"shuffle"]; s.isBool())
        shuffle = s.toBool();
    if (const Json& r = saved[u"repeat"]; r.isInteger() && r.toInt64() >= 0 && r.toInt64() <= 2)
        repeatMode = RepeatMode(r.toInt64());
    if (const Json& r = saved[u"speed"]; r.isNumber() && r.toDouble() > 0)
        speed = r.toDouble();
    if (const Json& g = saved[u"gapless"]; g.isBool())
        gapless = g.toBool();
    if (const Json& l = saved[u"levelling"]; l.isInteger() && l.toInt64() >= 0 && l.toInt64() <= 2)
        levelling = MpvPlayer::Levelling(l.toInt64());
    if (const Json& e = saved[u"eq"]; e.isString() && e.toString() != eqPreset) {
        // Shown at once; the engine gets the filter as soon as it is up.
        for (const auto& [preset, af] : eqPresets())
            if (preset == e.toString()) {
                eqPreset = preset;
                detach(setEq(preset), "applying the saved equaliser");
            }
    }
    // Tracks gone from the library since are left out.
    QList<Track> restored;
    for (const Json& id : saved[u"queue"].toArray())
        if (const Track* t = id.isString() ? trackById(id.toString()) : nullptr)
            restored.append(*t);
    queue = std::move(restored);
    const Json& currentId = saved[u"current"];
    const Track* t = currentId.isString() ? trackById(currentId.toString()) : nullptr;
    if (!t)
        return;
    current = *t;
    duration = t->durationSeconds();
    position = std::clamp(saved[u"position"].toDouble(), 0.0, std::max(duration, 0.0));
    resumeAt = position;
    audio->describe(t->id(), t->title(), t->artist(), t->album(),
                    std::llround(duration * 1000) * 1000);
}

void AppController::rememberPlayback() {
    if (!playbackSaveTimer) {
        playbackSaveTimer = new QTimer(this);
        playbackSaveTimer->setSingleShot(true);
        playbackSaveTimer->setTimerType(Qt::VeryCoarseTimer);
        connect(playbackSaveTimer, &QTimer::timeout, this,
                [this] { detach(_savePlaybackState(), "saving the playback state"); });
    }
    playbackSaveTimer->start(std::chrono::seconds(2));
}

QCoro::Task<> AppController::_savePlaybackState() {
    // Until the account's store is read, or while another account's is
    // being opened, what is here is not this store's to keep.
    if (switchingAccount)
        co_return;
    QCoro::Task<> writing = _writePlaybackState();
    co_await writing;
}

QCoro::Task<> AppController::_writePlaybackState() {
    if (!store || !ready)
        co_return;
    if (playbackSaveTimer)
        playbackSaveTimer->stop();
    const StoreUse use(*this);
    QCoro::Task<> writing =
        store->write(QString::fromLatin1(LocalStore::playbackKey), playbackState());
    co_await writing;
}
