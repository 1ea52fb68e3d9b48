#include "audio/mpvplayer.h"
#include "audio/mpvplayer_p.h"

#include <stdexcept>
#include <string>

Q_LOGGING_CATEGORY(lcAudio, "tavune.audio")

namespace {

// libmpv's seek argument: whole milliseconds as seconds with four decimals.
QByteArray seekArgument(qint64 positionUs) {
    const qint64 ms = positionUs / 1000;
    return QByteArray::number(static_cast<double>(ms) / 1000.0, 'f', 4);
}

} // namespace

QCoro::Task<> MpvPlayer::Private::load() {
    // Changes while the old source is taken down are not the new source's.
    m_running = false;
    m_next.reset();
    forgetAdvances();
    // The requests of each step go out together and are awaited together:
    // libmpv may carry out requests in flight in any order, and within a step
    // any order ends the same. Taking down what is loaded comes first, since
    // "stop" would take the new source too.
    {
        Reply stopping = command("stop");
        Reply clearing = command("playlist-clear");
        Reply leaving = command("playlist-play-index", "none");
        Reply pausing = setFlag("pause", true);
        co_await stopping;
        co_await clearing;
        co_await leaving;
        co_await pausing;
    }
    reset(false);
    m_loadFailed = false;
    // The entry must be in the playlist before it can be chosen.
    co_await command("loadfile", m_source->first.toUtf8(), "append");
    {
        Reply resuming = setFlag("pause", false);
        int64_t first = 0;
        Reply starting = setProperty("playlist-pos", MPV_FORMAT_INT64, &first);
        co_await resuming;
        co_await starting;
    }
    m_running = true;
    setPlaying(true);
}

QCoro::Task<bool> MpvPlayer::Private::reloadIfFailed() {
    if (!m_loadFailed || !m_source)
        co_return false;
    // (Named first: see async/tasks.h.)
    QCoro::Task<> loading = load();
    co_await loading;
    co_return true;
}

bool MpvPlayer::Private::unavailable() {
    if (m_handle)
        return false;
    announceUnavailable();
    return true;
}

void MpvPlayer::Private::announceUnavailable() {
    QMetaObject::invokeMethod(
        q, [q = q] { Q_EMIT q->engineUnavailable(); }, Qt::QueuedConnection);
}

MpvPlayer::MpvPlayer(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this)) {
    d->start();
}

MpvPlayer::~MpvPlayer() {
    d->close();
}

void MpvPlayer::startEngine() {
    d->startEngine();
}

const PlayerState& MpvPlayer::state() const {
    return d->state;
}

QCoro::Task<> MpvPlayer::open(QString source, std::optional<HttpHeaders> headers) {
    const Private::Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    d->m_source.emplace(source, std::move(headers));
    if (d->unavailable())
        co_return;
    QCoro::Task<> loading = d->load();
    co_await loading;
}

QCoro::Task<> MpvPlayer::play() {
    const Private::Turn turn = co_await d->turn();
    if (!turn || d->unavailable())
        co_return;
    QCoro::Task<bool> reloading = d->reloadIfFailed();
    if (co_await reloading)
        co_return;
    d->m_running = true;
    if (d->state.completed) {
        // A finished source starts over.
        co_await d->command("seek", seekArgument(0), "absolute");
        d->setCompleted(false);
        int64_t first = 0;
        co_await d->setProperty("playlist-pos", MPV_FORMAT_INT64, &first);
    }
    co_await d->setFlag("pause", false);
    d->setPlaying(true);
}

QCoro::Task<> MpvPlayer::pause() {
    const Private::Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    d->m_running = false;
    d->m_idleMeansPaused = true;
    co_await d->setFlag("pause", true);
    d->setPlaying(false);
}

QCoro::Task<> MpvPlayer::playOrPause() {
    const Private::Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    const bool resume = !d->state.playing;
    if (resume && d->unavailable())
        co_return;
    if (resume) {
        QCoro::Task<bool> reloading = d->reloadIfFailed();
        if (co_await reloading)
            co_return;
    }
    d->m_running = resume;
    d->m_idleMeansPaused = true;
    if (d->state.completed) {
        co_await d->command("seek", seekArgument(0), "absolute");
        d->setCompleted(false);
        int64_t first = 0;
        co_await d->setProperty("playlist-pos", MPV_FORMAT_INT64, &first);
    }
    // The wanted state is written rather than toggled: libmpv's own pause at
    // the end of a file may not have happened yet, and a source that failed
    // to load is not playing although libmpv is not paused.
    co_await d->setFlag("pause", !resume);
    d->setPlaying(resume);
}

QCoro::Task<> MpvPlayer::stop() {
    const Private::Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    d->m_running = false;
    d->m_idleMeansPaused = true;
    co_await d->command("stop");
    co_await d->command("playlist-clear");
    co_await d->command("playlist-play-index", "none");
    d->m_source.reset();
    d->m_next.reset();
    d->forgetAdvances();
    d->m_loadFailed = false;
    d->reset(true);
}

QCoro::Task<> MpvPlayer::seek(qint64 positionUs) {
    const Private::Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    // Just after an open libmpv may not have the file yet, and would refuse
    // the seek: it is kept until the source's length is known.
    if (d->m_source && d->state.durationUs <= 0 && !d->m_loadFailed) {
        d->m_pendingSeekUs = positionUs;
        d->setCompleted(false);
        co_return;
    }
    d->m_pendingSeekUs.reset();
    co_await d->command("seek", seekArgument(positionUs), "absolute");
    d->setCompleted(false);
}

QCoro::Task<> MpvPlayer::Private::seekWhenLoaded() {
    const Turn turn = co_await this->turn();
    if (!turn || !m_pendingSeekUs || state.durationUs <= 0)
        co_return;
    const qint64 positionUs = *std::exchange(m_pendingSeekUs, std::nullopt);
    co_await command("seek", seekArgument(positionUs), "absolute");
}

QCoro::Task<> MpvPlayer::setVolume(double volume) {
    const Private::Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    co_await d->setProperty("volume", MPV_FORMAT_DOUBLE, &volume);
    d->state.volume = volume;
}

QCoro::Task<> MpvPlayer::setRate(double rate) {
    if (!(rate > 0))
        throw std::invalid_argument("playback rate must be greater than 0");
    const Private::Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    co_await d->setProperty("speed", MPV_FORMAT_DOUBLE, &rate);
    d->state.rate = rate;
}

QCoro::Task<> MpvPlayer::setAudioFilter(QString filter) {
    // Not serialised with the other operations: a preset applies at once.
    const bool ready = co_await d->initDone();
    if (!ready)
        co_return;
    const Private::Result result = co_await d->setString("af", filter.toUtf8(), false);
    if (result.error < 0)
        throw std::runtime_error(std::string("libmpv refused the audio filter: ") +
                                 Private::errorText(result.error));
}

QCoro::Task<> MpvPlayer::setNext(QString source, std::optional<HttpHeaders> headers) {
    const Private::Turn turn = co_await d->turn();
    if (!turn || !d->m_handle)
        co_return;
    // Everything but what plays: the next source given before, or a finished
    // entry not yet taken out. Should libmpv have gone on to the earlier next
    // source just now, that one is what plays and stays; its advance reports
    // it, and the caller hands over what follows it.
    co_await d->command("playlist-clear");
    d->m_next.reset();
    if (source.isEmpty() || !d->m_source)
        co_return;
    // libmpv opens the next source ahead with the request headers of the one
    // playing; that is only right when they are the same, or when the next
    // source is no HTTP stream at all. Otherwise it is opened when it starts.
    const bool stream =
        source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
    const bool sameHeaders =
        headers.value_or(HttpHeaders{}) == d->m_source->second.value_or(HttpHeaders{});
    co_await d->setString("prefetch-playlist", !stream || sameHeaders ? "yes" : "no");
    const Private::Result added = co_await d->command("loadfile", source.toUtf8(), "append");
    if (added.error < 0)
        co_return;
    if (added.entryId == 0) {
        // Without the entry's id its start cannot be told from any other:
        // the source is taken back, and the next one opens as before.
        qCWarning(lcAudio) << "libmpv did not name the playlist entry of the next source";
        co_await d->command("playlist-clear");
        co_return;
    }
    d->m_next = Private::Next{std::move(source), std::move(headers), added.entryId};
}

QCoro::Task<> MpvPlayer::setGapless(bool on) {
    const Private::Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    // "weak": only sources of one format join; another format reopens the
    // output rather than being resampled to the first one's.
    co_await d->setString("gapless-audio", on ? "weak" : "no");
}

QCoro::Task<> MpvPlayer::setLevelling(Levelling mode) {
    const Private::Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    const char* value = mode == Levelling::Track   ? "track"
                        : mode == Levelling::Album ? "album"
                                                   : "no";
    co_await d->setString("replaygain", value);
}
