#include "audio/mpvplayer.h"

#include "async/turnqueue.h"
#include "audio/libmpv.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <coroutine>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

Q_LOGGING_CATEGORY(lcAudio, "tavune.audio")

namespace {

// Only called once a handle exists, so the library is loaded.
const LibMpv& lib() {
    return *LibMpv::get();
}

// libmpv's text for an error code; requests also fail when the engine could
// not start, libmpv itself missing included. Called only after the engine's
// start was tried, so it never loads the library.
const char* errorText(int error) {
    const LibMpv* mpv = LibMpv::get();
    return mpv ? mpv->errorString(error) : "libmpv is not loaded";
}

// Observed libmpv properties, told apart by their reply_userdata.
enum Observed : uint64_t {
    ObsPause = 1,
    ObsTimePos,
    ObsDuration,
    ObsCoreIdle,
    ObsPausedForCache,
    ObsDemuxerCacheTime,
    ObsEofReached,
};

enum Hook : uint64_t { HookLoad = 1, HookUnload };

// Request ids start above the observed-property ids so that a stray id is never
// mistaken for one of them while reading a log.
constexpr uint64_t FirstRequestId = 1000;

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
};

qint64 toMicroseconds(double seconds) {
    return static_cast<qint64>(seconds * 1'000'000.0);
}

// libmpv's seek argument: whole milliseconds as seconds with four decimals.
QByteArray seekArgument(qint64 positionUs) {
    const qint64 ms = positionUs / 1000;
    return QByteArray::number(static_cast<double>(ms) / 1000.0, 'f', 4);
}

// Operations of every player take their turn here, in the order they asked.
TurnQueue& engineLock() {
    static TurnQueue lock;
    return lock;
}

using Turn = TurnQueue::Turn;

// A string list for libmpv, alive as long as this object.
class NodeList {
public:
    explicit NodeList(const QList<QByteArray>& items)
        : m_items(items) {
        m_nodes.resize(m_items.size());
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            m_nodes[i].format = MPV_FORMAT_STRING;
            m_nodes[i].u.string = m_items[i].data();
        }
        m_list.num = static_cast<int>(m_nodes.size());
        m_list.values = m_nodes.data();
        m_list.keys = nullptr;
        m_node.format = MPV_FORMAT_NODE_ARRAY;
        m_node.u.list = &m_list;
    }
    mpv_node* node() { return &m_node; }

private:
    QList<QByteArray> m_items;
    std::vector<mpv_node> m_nodes;
    mpv_node_list m_list{};
    mpv_node m_node{};
};

// What libmpv answered to one request: its error code and, for a read, the
// value as text.
struct Result {
    int error = 0;
    QByteArray text;
};

} // namespace

class MpvPlayer::Private {
public:
    enum class Stream { Playing, Completed, Position, Duration, Buffering, Error };

    struct Event {
        Event(Stream stream, qint64 value, QString text = {})
            : stream(stream)
            , value(value)
            , text(std::move(text)) {}
        Stream stream;
        qint64 value;
        QString text;
    };

    // Waits for libmpv's reply to one asynchronous request. A request that
    // libmpv refused to queue is ready at once with its error code. The result
    // lives on the heap, so the awaiter may be copied freely.
    struct Reply {
        Reply(Private* d, const char* what, QByteArray name, bool logFailure = true)
            : d(d)
            , what(what)
            , name(std::move(name))
            , logFailure(logFailure) {}

        Private* d;
        const char* what; // "command" or "property"
        QByteArray name;  // command or property name, never a value
        bool logFailure;
        uint64_t id = 0;
        std::shared_ptr<Result> result = std::make_shared<Result>();

        bool await_ready() const { return id == 0; }
        void await_suspend(std::coroutine_handle<> h) { d->m_replies[id] = {h, result}; }
        Result await_resume() const {
            if (result->error < 0 && logFailure && !d->m_closing)
                qCWarning(lcAudio).nospace()
                    << "libmpv " << what << " " << name.constData()
                    << " failed: " << errorText(result->error) << " (" << result->error << ")";
            return *result;
        }
    };

    // Resumes with false when the player went away before libmpv was ready.
    // (The player is still whole when close() wakes its waiters.)
    struct InitAwaiter {
        explicit InitAwaiter(Private* d)
            : d(d) {}

        Private* d;

        bool await_ready() const { return d->m_initialized || d->m_closing; }
        void await_suspend(std::coroutine_handle<> h) {
            d->m_initWaiters.push_back(h);
            // Someone needs the engine now.
            d->startEngine();
        }
        bool await_resume() const { return d->m_initialized && !d->m_closing; }
    };

    explicit Private(MpvPlayer* q)
        : q(q) {}

    // Runs while the player is still whole, so that whatever its suspended
    // operations do on the way out finds it intact.
    void close() {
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
            handle.resume();
        }
        engineLock().abandon(this);
    }

    // --- start-up -----------------------------------------------------------

    // Opens the gate the engine's thread waits at (see start()).
    void startEngine() {
        {
            const std::lock_guard lock(m_gateMutex);
            if (m_go)
                return;
            m_go = true;
        }
        m_gate.notify_all();
    }

    void start() {
        // libmpv refuses to start under a locale with another decimal point.
        std::setlocale(LC_NUMERIC, "C");
        const QByteArray audioOutput = qgetenv("TAVUNE_AUDIO_OUTPUT");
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
        m_initThread = std::thread([this, audioOutput, cacheDirBytes, player] {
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
                if (const int e =
                        mpv->setOptionString(handle, "cache-dir", cacheDirBytes.constData());
                    e < 0)
                    qCWarning(lcAudio)
                        << "libmpv option cache-dir failed:" << mpv->errorString(e) << e;
                if (!audioOutput.isEmpty()) {
                    if (const int e = mpv->setOptionString(handle, "ao", audioOutput.constData());
                        e < 0)
                        qCWarning(lcAudio)
                            << "libmpv option ao failed:" << mpv->errorString(e) << e;
                }
                rc = mpv->initialize(handle);
            }
            // Taken over on the UI thread, after this thread is joined.
            m_created = handle;
            QMetaObject::invokeMethod(
                player, [player, rc] { player->d->initialized(rc); }, Qt::QueuedConnection);
        });
    }

    void initialized(int rc) {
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

    void observe(uint64_t id, const char* name, mpv_format format) {
        if (const int e = lib().observeProperty(m_handle, id, name, format); e < 0)
            qCWarning(lcAudio) << "libmpv observe" << name << "failed:" << lib().errorString(e)
                               << e;
    }

    void addHook(uint64_t id, const char* name) {
        if (const int e = lib().hookAdd(m_handle, id, name, 0); e < 0)
            qCWarning(lcAudio) << "libmpv hook" << name << "failed:" << lib().errorString(e) << e;
    }

    InitAwaiter initDone() { return InitAwaiter{this}; }

    // Waits for initialisation, then for the engine lock. Empty when the
    // player went away meanwhile.
    QCoro::Task<Turn> turn() {
        const bool ready = co_await initDone();
        if (!ready)
            co_return Turn{};
        Turn turn = co_await engineLock().take(this);
        co_return turn;
    }

    // --- requests -------------------------------------------------------------

    template <typename... Args> Reply command(const Args&... args) {
        const QByteArray parts[] = {QByteArray(args)...};
        Reply r(this, "command", parts[0]);
        std::vector<const char*> list;
        for (const QByteArray& a : parts)
            list.push_back(a.constData());
        list.push_back(nullptr);
        send(r, [&](uint64_t id) { return lib().commandAsync(m_handle, id, list.data()); });
        return r;
    }

    Reply setProperty(const char* name, mpv_format format, void* data) {
        Reply r(this, "property", name);
        send(r,
             [&](uint64_t id) { return lib().setPropertyAsync(m_handle, id, name, format, data); });
        return r;
    }

    Reply setFlag(const char* name, bool value) {
        int flag = value ? 1 : 0;
        return setProperty(name, MPV_FORMAT_FLAG, &flag);
    }

    Reply setString(const char* name, const QByteArray& value, bool logFailure = true) {
        const char* text = value.constData();
        Reply r = setProperty(name, MPV_FORMAT_STRING, &text);
        r.logFailure = logFailure;
        return r;
    }

    Reply getString(const char* name) {
        Reply r(this, "property read", name);
        send(r, [&](uint64_t id) {
            return lib().getPropertyAsync(m_handle, id, name, MPV_FORMAT_STRING);
        });
        return r;
    }

    template <typename Send> void send(Reply& r, Send&& request) {
        if (!m_handle) {
            r.result->error = MPV_ERROR_UNINITIALIZED;
            return;
        }
        const uint64_t id = m_nextRequestId++;
        if (const int e = request(id); e < 0) {
            r.result->error = e;
            return;
        }
        r.id = id;
    }

    // --- events ---------------------------------------------------------------

    // Called on one of libmpv's threads: just notify the UI thread to wake up
    // and return as quickly as possible.
    static void wakeup(void* self) { static_cast<Private*>(self)->scheduleDrain(); }

    void scheduleDrain() {
        if (m_drainQueued.exchange(true))
            return;
        QMetaObject::invokeMethod(
            q, [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain() {
        m_drainQueued = false;
        while (m_handle) {
            mpv_event* event = lib().waitEvent(m_handle, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            handle(*event);
        }
    }

    void handle(const mpv_event& event) {
        switch (event.event_id) {
        case MPV_EVENT_COMMAND_REPLY:
        case MPV_EVENT_SET_PROPERTY_REPLY:
        case MPV_EVENT_GET_PROPERTY_REPLY: {
            const auto it = m_replies.find(event.reply_userdata);
            if (it == m_replies.end())
                return;
            const auto [handle, result] = it->second;
            m_replies.erase(it);
            result->error = event.error;
            if (event.event_id == MPV_EVENT_GET_PROPERTY_REPLY && event.error >= 0) {
                const auto* p = static_cast<const mpv_event_property*>(event.data);
                if (p->format == MPV_FORMAT_STRING)
                    result->text = *static_cast<char**>(p->data);
            }
            handle.resume();
            return;
        }
        case MPV_EVENT_PROPERTY_CHANGE:
            propertyChanged(event.reply_userdata, *static_cast<mpv_event_property*>(event.data));
            return;
        case MPV_EVENT_START_FILE:
            if (m_running) {
                setPlaying(true);
                setCompleted(false);
            }
            setBuffering(true);
            return;
        case MPV_EVENT_END_FILE: {
            // A file that ends by itself stays open at its end (keep-open) and
            // reports through "eof-reached"; what arrives here is the end of a
            // file that failed, or one that was stopped or replaced.
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (end->reason == MPV_END_FILE_REASON_ERROR && m_source)
                m_loadFailed = true;
            if (end->reason == MPV_END_FILE_REASON_EOF ||
                end->reason == MPV_END_FILE_REASON_ERROR) {
                if (m_running)
                    setPlaying(false);
                setBuffering(false);
            }
            return;
        }
        case MPV_EVENT_LOG_MESSAGE:
            logMessage(*static_cast<const mpv_event_log_message*>(event.data));
            return;
        case MPV_EVENT_HOOK: {
            const auto* hook = static_cast<const mpv_event_hook*>(event.data);
            if (event.reply_userdata == HookLoad)
                applyHeaders(hook->id);
            else if (event.reply_userdata == HookUnload)
                clearHeaders(hook->id);
            else
                lib().hookContinue(m_handle, hook->id);
            return;
        }
        default:
            return;
        }
    }

    void propertyChanged(uint64_t id, const mpv_event_property& p) {
        const auto flag = [&]() -> std::optional<bool> {
            if (p.format != MPV_FORMAT_FLAG)
                return std::nullopt;
            return *static_cast<int*>(p.data) != 0;
        };
        // An unavailable time (no file loaded) counts as zero.
        const auto time = [&]() -> qint64 {
            return p.format == MPV_FORMAT_DOUBLE ? toMicroseconds(*static_cast<double*>(p.data))
                                                 : 0;
        };
        switch (id) {
        case ObsPause:
            if (const auto paused = flag(); paused && m_running)
                setPlaying(!*paused);
            return;
        case ObsTimePos:
            setPosition(time());
            return;
        case ObsDuration:
            setDuration(time());
            return;
        case ObsCoreIdle:
            if (const auto idle = flag()) {
                // An idle core after the application paused is not waiting for
                // data, and neither is one with nothing loaded (at start).
                if (!*idle)
                    setBuffering(false);
                else if (!m_idleMeansPaused && m_source)
                    setBuffering(true);
                m_idleMeansPaused = false;
            }
            return;
        case ObsPausedForCache:
            if (const auto waiting = flag())
                setBuffering(*waiting);
            return;
        case ObsDemuxerCacheTime:
            state.bufferedUs = time();
            return;
        case ObsEofReached:
            if (const auto eof = flag(); eof && *eof) {
                if (m_running) {
                    setPlaying(false);
                    setCompleted(true);
                }
                setBuffering(false);
            }
            return;
        default:
            return;
        }
    }

    void logMessage(const mpv_event_log_message& m) {
        if (m.log_level > MPV_LOG_LEVEL_ERROR)
            return;
        const QByteArray prefix(m.prefix);
        const QString text = QString::fromUtf8(m.text).trimmed();
        const bool reported = prefix == "file" || prefix == "vd" || prefix == "ad" ||
                              prefix == "cplayer" || prefix == "stream" ||
                              (prefix == "ffmpeg" && text.startsWith(QLatin1String("tcp:")));
        if (reported)
            deliverLater({Stream::Error, 0, text});
    }

    // Every HTTP request for the source carries its headers: they are set while
    // libmpv holds the file at "on_load" and cleared again at "on_unload".
    QCoro::Task<> applyHeaders(uint64_t hookId) {
        const Result path = co_await getString("path");
        if (m_source && path.error >= 0 && QString::fromUtf8(path.text) == m_source->first &&
            m_source->second && !m_source->second->isEmpty()) {
            QList<QByteArray> fields;
            for (auto it = m_source->second->cbegin(); it != m_source->second->cend(); ++it)
                fields.append((it.key() + QStringLiteral(": ") + it.value()).toUtf8());
            NodeList list(fields);
            co_await setProperty("http-header-fields", MPV_FORMAT_NODE, list.node());
        }
        if (m_handle)
            lib().hookContinue(m_handle, hookId);
    }

    QCoro::Task<> clearHeaders(uint64_t hookId) {
        NodeList none({});
        co_await setProperty("http-header-fields", MPV_FORMAT_NODE, none.node());
        co_await setString("start", "none");
        co_await setString("end", "none");
        if (m_handle)
            lib().hookContinue(m_handle, hookId);
    }

    // --- state and streams ------------------------------------------------------

    void setPlaying(bool v) {
        state.playing = v;
        deliverLater({Stream::Playing, v});
    }
    void setCompleted(bool v) {
        state.completed = v;
        deliverLater({Stream::Completed, v});
    }
    void setPosition(qint64 v) {
        state.positionUs = v;
        deliverLater({Stream::Position, v});
    }
    void setDuration(qint64 v) {
        state.durationUs = v;
        deliverLater({Stream::Duration, v});
    }
    void setBuffering(bool v) {
        state.buffering = v;
        deliverLater({Stream::Buffering, v});
    }

    // Every field back to its value after creation, except rate and volume.
    void reset(bool withPlaying) {
        if (withPlaying)
            setPlaying(false);
        setPosition(0);
        setDuration(0);
        setCompleted(false);
        setBuffering(false);
        state.bufferedUs = 0;
    }

    // Streams deliver on a later turn of the event loop, in the order the
    // changes happened, so no listener runs inside the call that caused it.
    void deliverLater(Event e) {
        m_outbox.push_back(std::move(e));
        if (m_outbox.size() == 1)
            QMetaObject::invokeMethod(
                q, [this] { deliver(); }, Qt::QueuedConnection);
    }

    void deliver() {
        const QPointer<MpvPlayer> alive(q);
        auto events = std::exchange(m_outbox, {});
        for (const Event& e : events) {
            if (!alive)
                return;
            const auto index = static_cast<size_t>(e.stream);
            if (e.stream != Stream::Error) {
                if (m_delivered[index] == e.value)
                    continue;
                m_delivered[index] = e.value;
            }
            switch (e.stream) {
            case Stream::Playing:
                Q_EMIT q->playingChanged(e.value != 0);
                break;
            case Stream::Completed:
                Q_EMIT q->completedChanged(e.value != 0);
                break;
            case Stream::Position:
                Q_EMIT q->positionChanged(e.value);
                break;
            case Stream::Duration:
                Q_EMIT q->durationChanged(e.value);
                break;
            case Stream::Buffering:
                Q_EMIT q->bufferingChanged(e.value != 0);
                break;
            case Stream::Error:
                Q_EMIT q->errorOccurred(e.text);
                break;
            }
        }
    }

    MpvPlayer* q;
    PlayerState state;

    mpv_handle* m_handle = nullptr;
    // Made by the engine's thread; read only once it is joined.
    mpv_handle* m_created = nullptr;
    std::thread m_initThread;
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_go = false;        // guarded by m_gateMutex
    bool m_abandoned = false; // guarded by m_gateMutex
    bool m_initialized = false;
    bool m_closing = false;
    std::vector<std::coroutine_handle<>> m_initWaiters;

    uint64_t m_nextRequestId = FirstRequestId;
    std::unordered_map<uint64_t, std::pair<std::coroutine_handle<>, std::shared_ptr<Result>>>
        m_replies;
    std::atomic<bool> m_drainQueued = false;

    // The application has the source running: libmpv's own pause and
    // start/end-of-file changes count as playing changes only then.
    bool m_running = false;
    // The last operation paused or stopped, so the next idle core is expected.
    bool m_idleMeansPaused = false;
    // The source being loaded and its request headers.
    std::optional<std::pair<QString, std::optional<HttpHeaders>>> m_source;
    // The source could not be loaded: a play loads it again rather than
    // reporting playback of nothing.
    bool m_loadFailed = false;

    // Takes down whatever is loaded and loads the source, playing. Runs
    // holding the engine lock.
    QCoro::Task<> load() {
        // Changes while the old source is taken down are not the new source's.
        m_running = false;
        co_await command("stop");
        co_await command("playlist-clear");
        co_await command("playlist-play-index", "none");
        reset(false);
        co_await setFlag("pause", true);
        m_loadFailed = false;
        co_await command("loadfile", m_source->first.toUtf8(), "append");
        co_await setFlag("pause", false);
        int64_t first = 0;
        co_await setProperty("playlist-pos", MPV_FORMAT_INT64, &first);
        m_running = true;
        setPlaying(true);
    }

    // A play after a failed load loads the source again instead of reporting
    // playback of nothing. True when it did.
    QCoro::Task<bool> reloadIfFailed() {
        if (!m_loadFailed || !m_source)
            co_return false;
        QCoro::Task<> loading = load();
        co_await loading;
        co_return true;
    }

    // Without an engine nothing plays; saying so beats a silent "playing".
    bool unavailable() {
        if (m_handle)
            return false;
        announceUnavailable();
        return true;
    }

    void announceUnavailable() {
        QMetaObject::invokeMethod(
            q, [q = q] { Q_EMIT q->engineUnavailable(); }, Qt::QueuedConnection);
    }

    std::vector<Event> m_outbox;
    std::optional<qint64> m_delivered[5];
};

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
    const Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    d->m_source.emplace(source, std::move(headers));
    if (d->unavailable())
        co_return;
    QCoro::Task<> loading = d->load();
    co_await loading;
}

QCoro::Task<> MpvPlayer::play() {
    const Turn turn = co_await d->turn();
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
    const Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    d->m_running = false;
    d->m_idleMeansPaused = true;
    co_await d->setFlag("pause", true);
    d->setPlaying(false);
}

QCoro::Task<> MpvPlayer::playOrPause() {
    const Turn turn = co_await d->turn();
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
    const Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    d->m_running = false;
    d->m_idleMeansPaused = true;
    co_await d->command("stop");
    co_await d->command("playlist-clear");
    co_await d->command("playlist-play-index", "none");
    d->m_source.reset();
    d->m_loadFailed = false;
    d->reset(true);
}

QCoro::Task<> MpvPlayer::seek(qint64 positionUs) {
    const Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    co_await d->command("seek", seekArgument(positionUs), "absolute");
    d->setCompleted(false);
}

QCoro::Task<> MpvPlayer::setVolume(double volume) {
    const Turn turn = co_await d->turn();
    if (!turn)
        co_return;
    co_await d->setProperty("volume", MPV_FORMAT_DOUBLE, &volume);
    d->state.volume = volume;
}

QCoro::Task<> MpvPlayer::setRate(double rate) {
    if (!(rate > 0))
        throw std::invalid_argument("playback rate must be greater than 0");
    const Turn turn = co_await d->turn();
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
    const Result result = co_await d->setString("af", filter.toUtf8(), false);
    if (result.error < 0)
        throw std::runtime_error(std::string("libmpv refused the audio filter: ") +
                                 errorText(result.error));
}
