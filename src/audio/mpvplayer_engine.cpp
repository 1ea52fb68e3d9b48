// libmpv's own thread, where the library is loaded and started; the player
// taking over what that thread made, waiting for it, and letting go of it.

#include "audio/mpvplayer_p.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

#include <clocale>

namespace {

// The fixed configuration, written before libmpv initialises.
constexpr const char* Options[][2] = {
    {"vid", "no"},
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"audio-display", "no"},
    {"network-timeout", "5"},
    {"cache", "yes"},
    {"cache-on-disk", "yes"},
    {"demuxer-max-bytes", "33554432"},
    {"demuxer-max-back-bytes", "33554432"},
    {"hr-seek", "yes"},
    {"hr-seek-framedrop", "no"},
    {"title", "Tavune"},
    {"vo", "null"},
    {"osc", "no"},
    {"osd-level", "0"},
    // No video, subtitle or on-screen work: this is an audio player.
    {"sid", "no"},
    {"sub-auto", "no"},
    {"osd-bar", "no"},
    {"osd-on-seek", "no"},
    // Sources are plain files and direct HTTP(S) URLs; the bundled scripts
    // (youtube-dl hook, stats, console) only slow down start-up.
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    // Streams carry the listener's token: the server's certificate is checked
    // against the system's authorities, and the stream layer follows no
    // redirect of its own (the controller resolves them first and decides
    // whether the address it ends at may see the token).
    {"tls-verify", "yes"},
    {"stream-lavf-o", "max_redirects=0"},
    // Levelling by the files' ReplayGain tags (off until the listener's
    // choice is applied) never raises a track past full scale: "no" clipping
    // allowed, the gain is held at what the tagged peak leaves room for.
    {"replaygain-clip", "no"},
};

// With TAVUNE_AUDIO_OUTPUT=pcm, TAVUNE_AUDIO_FILE names the file that
// receives what plays, as bare 16-bit mono samples appended source after
// source, so that what the listener would hear can be measured.
constexpr const char* PcmFileOptions[][2] = {
    {"ao-pcm-waveheader", "no"},
    {"ao-pcm-append", "yes"},
    {"audio-format", "s16"},
    {"audio-channels", "mono"},
};

} // namespace

TurnQueue& MpvPlayer::Private::engineLock() {
    static TurnQueue lock;
    return lock;
}

void MpvPlayer::Private::start() {
    // libmpv refuses to start under a locale with another decimal point.
    std::setlocale(LC_NUMERIC, "C");
    const QByteArray audioOutput = qgetenv("TAVUNE_AUDIO_OUTPUT");
    const QByteArray audioFile = qgetenv("TAVUNE_AUDIO_FILE");
    // libmpv has no cache folder of its own and would keep the demuxer
    // cache in memory.
    QString cacheBase = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cacheBase.isEmpty())
        cacheBase = QDir::tempPath();
    const QString cacheDir = cacheBase + QStringLiteral("/mpv");
    QDir().mkpath(cacheDir);
    const QByteArray cacheDirBytes = QFile::encodeName(cacheDir);
    QPointer<MpvPlayer> player(q);
    // Loading libmpv's libraries and initialising it take a while (and
    // the loading holds the dynamic loader, which the window's own
    // plugins need while it is built), so both run on a thread of their
    // own once the engine is asked for: by the first operation or by
    // startEngine(). Until then the thread waits and libmpv's libraries
    // are not loaded at all. The UI thread goes on meanwhile and
    // operations wait for it.
    m_initThread = std::thread([this, audioOutput, audioFile, cacheDirBytes, player] {
        {
            std::unique_lock lock(m_gateMutex);
            m_gate.wait(lock, [this] { return m_go; });
            if (m_abandoned)
                return;
        }
        const LibMpv* mpv = LibMpv::get();
        mpv_handle* handle = mpv ? mpv->create() : nullptr;
        int rc = MPV_ERROR_UNINITIALIZED;
        if (handle) {
            for (const auto& [name, value] : Options) {
                if (const int e = mpv->setOptionString(handle, name, value); e < 0)
                    qCWarning(lcAudio)
                        << "libmpv option" << name << "failed:" << mpv->errorString(e) << e;
            }
            if (const int e = mpv->setOptionString(handle, "cache-dir", cacheDirBytes.constData());
                e < 0)
                qCWarning(lcAudio) << "libmpv option cache-dir failed:" << mpv->errorString(e) << e;
            if (!audioOutput.isEmpty()) {
                if (const int e = mpv->setOptionString(handle, "ao", audioOutput.constData());
                    e < 0)
                    qCWarning(lcAudio) << "libmpv option ao failed:" << mpv->errorString(e) << e;
            }
            if (audioOutput == "pcm" && !audioFile.isEmpty()) {
                if (const int e =
                        mpv->setOptionString(handle, "ao-pcm-file", audioFile.constData());
                    e < 0)
                    qCWarning(lcAudio)
                        << "libmpv option ao-pcm-file failed:" << mpv->errorString(e) << e;
                for (const auto& [name, value] : PcmFileOptions)
                    if (const int e = mpv->setOptionString(handle, name, value); e < 0)
                        qCWarning(lcAudio)
                            << "libmpv option" << name << "failed:" << mpv->errorString(e) << e;
            }
            rc = mpv->initialize(handle);
        }
        // Taken over on the UI thread, after this thread is joined.
        m_created = handle;
        QMetaObject::invokeMethod(
            player, [player, rc] { player->d->initialized(rc); }, Qt::QueuedConnection);
    });
}

void MpvPlayer::Private::startEngine() {
    {
        const std::lock_guard lock(m_gateMutex);
        if (m_go)
            return;
        m_go = true;
    }
    m_gate.notify_all();
}

void MpvPlayer::Private::initialized(int rc) {
    if (m_initThread.joinable())
        m_initThread.join();
    m_handle = std::exchange(m_created, nullptr);
    if (!LibMpv::get()) {
        qCCritical(lcAudio) << "libmpv could not be loaded:" << LibMpv::loadError();
        announceUnavailable();
    } else if (!m_handle) {
        qCCritical(lcAudio) << "libmpv could not be created";
        announceUnavailable();
    } else if (rc < 0) {
        qCCritical(lcAudio) << "libmpv failed to initialise:" << lib().errorString(rc) << rc;
        lib().terminateDestroy(m_handle);
        m_handle = nullptr;
        announceUnavailable();
    } else {
        lib().setWakeupCallback(m_handle, &Private::wakeup, this);
        observe(ObsPause, "pause", MPV_FORMAT_FLAG);
        observe(ObsTimePos, "time-pos", MPV_FORMAT_DOUBLE);
        observe(ObsDuration, "duration", MPV_FORMAT_DOUBLE);
        observe(ObsCoreIdle, "core-idle", MPV_FORMAT_FLAG);
        observe(ObsPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
        observe(ObsDemuxerCacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
        observe(ObsEofReached, "eof-reached", MPV_FORMAT_FLAG);
        if (const int e = lib().requestLogMessages(m_handle, "error"); e < 0)
            qCWarning(lcAudio) << "libmpv log messages failed:" << lib().errorString(e) << e;
        addHook(HookLoad, "on_load");
        addHook(HookUnload, "on_unload");
    }
    m_initialized = true;
    auto waiters = std::exchange(m_initWaiters, {});
    for (const auto& handle : waiters)
        handle.resume();
    // Anything libmpv queued before the callback was set.
    scheduleDrain();
}

void MpvPlayer::Private::observe(uint64_t id, const char* name, mpv_format format) {
    if (const int e = lib().observeProperty(m_handle, id, name, format); e < 0)
        qCWarning(lcAudio) << "libmpv observe" << name << "failed:" << lib().errorString(e) << e;
}

void MpvPlayer::Private::addHook(uint64_t id, const char* name) {
    if (const int e = lib().hookAdd(m_handle, id, name, 0); e < 0)
        qCWarning(lcAudio) << "libmpv hook" << name << "failed:" << lib().errorString(e) << e;
}

QCoro::Task<MpvPlayer::Private::Turn> MpvPlayer::Private::turn() {
    const bool ready = co_await initDone();
    if (!ready)
        co_return Turn{};
    Turn turn = co_await engineLock().take(this);
    co_return turn;
}

void MpvPlayer::Private::close() {
    {
        const std::lock_guard lock(m_gateMutex);
        m_go = true;
        m_abandoned = true;
    }
    m_gate.notify_all();
    if (m_initThread.joinable())
        m_initThread.join();
    m_closing = true;
    // A handle made but not yet taken over by initialized().
    if (!m_handle)
        m_handle = std::exchange(m_created, nullptr);
    if (m_handle) {
        // No wake-ups once the handle is gone.
        lib().setWakeupCallback(m_handle, nullptr, nullptr);
        lib().terminateDestroy(m_handle);
        m_handle = nullptr;
    }
    // Let every suspended operation of this player run to its end: with no
    // handle its remaining requests fail at once, and nothing is left
    // holding the engine lock.
    auto initWaiters = std::exchange(m_initWaiters, {});
    for (const auto& handle : initWaiters)
        handle.resume();
    while (!m_replies.empty()) {
        auto it = m_replies.begin();
        const auto [handle, result] = it->second;
        m_replies.erase(it);
        result->error = MPV_ERROR_UNINITIALIZED;
        result->done = true;
        if (handle)
            handle.resume();
    }
    engineLock().abandon(this);
}
