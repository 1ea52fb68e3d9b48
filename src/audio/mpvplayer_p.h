#pragma once

// The player's insides, shared by its sources: mpvplayer.cpp (the public
// operations), mpvplayer_engine.cpp (libmpv's thread, start and close),
// mpvplayer_requests.cpp (commands and property access) and
// mpvplayer_events.cpp (libmpv's events and the player's streams).

#include "async/turnqueue.h"
#include "audio/libmpv.h"
#include "audio/mpvplayer.h"

#include <QLoggingCategory>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcAudio)

class MpvPlayer::Private {
public:
    using Turn = TurnQueue::Turn;

    enum class Stream { Playing, Completed, Position, Duration, Buffering, Error, Advanced };

    struct Event {
        Event(Stream stream, qint64 value, QString text = {})
            : stream(stream)
            , value(value)
            , text(std::move(text)) {}
        Stream stream;
        qint64 value;
        QString text;
    };

    // What libmpv answered to one request: its error code and, for a read,
    // the value as text.
    struct Result {
        int error = 0;
        QByteArray text;
        // The playlist entry a "loadfile" added; 0 when libmpv did not say.
        int64_t entryId = 0;
        // The reply has arrived (or never will: the engine went away).
        bool done = false;
    };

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

    // Waits for libmpv's reply to one asynchronous request. A request that
    // libmpv refused to queue is ready at once with its error code. Several
    // requests may be in flight: each is sent when its Reply is made, and a
    // reply that arrives before it is awaited is kept for it. The result
    // lives on the heap, so the awaiter may be copied freely. (It has a
    // constructor: see async/tasks.h.)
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

        bool await_ready() const { return id == 0 || result->done; }
        void await_suspend(std::coroutine_handle<> h) { d->m_replies[id].first = h; }
        Result await_resume() const;
    };

    // Resumes with false when the player went away before libmpv was ready.
    // (The player is still whole when close() wakes its waiters. It has a
    // constructor: see async/tasks.h.)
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

    // Only called once a handle exists, so the library is loaded.
    static const LibMpv& lib() { return *LibMpv::get(); }
    // libmpv's text for an error code; requests also fail when the engine
    // could not start, libmpv itself missing included. Called only after the
    // engine's start was tried, so it never loads the library.
    static const char* errorText(int error);

    // --- the engine: its thread, start and close (mpvplayer_engine.cpp) ------

    // Operations of every player take their turn here, in the order they asked.
    static TurnQueue& engineLock();

    // Readies the engine's thread, which waits until someone needs libmpv.
    void start();
    // Opens the gate the engine's thread waits at.
    void startEngine();
    // Takes over what the engine's thread made, on the UI thread.
    void initialized(int rc);
    void observe(uint64_t id, const char* name, mpv_format format);
    void addHook(uint64_t id, const char* name);
    // Runs while the player is still whole, so that whatever its suspended
    // operations do on the way out finds it intact.
    void close();

    InitAwaiter initDone() { return InitAwaiter{this}; }
    // Waits for initialisation, then for the engine lock. Empty when the
    // player went away meanwhile.
    QCoro::Task<Turn> turn();

    // --- requests (mpvplayer_requests.cpp) --------------------------------------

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

    Reply setProperty(const char* name, mpv_format format, void* data);
    Reply setFlag(const char* name, bool value);
    Reply setString(const char* name, const QByteArray& value, bool logFailure = true);
    Reply getString(const char* name);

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
        // Its reply is kept here until someone awaits it.
        m_replies[id] = {std::coroutine_handle<>(), r.result};
    }

    // --- events and streams (mpvplayer_events.cpp) ------------------------------

    // Called on one of libmpv's threads: just notify the UI thread to wake up
    // and return as quickly as possible.
    static void wakeup(void* self);
    void scheduleDrain();
    void drain();
    void handle(const mpv_event& event);
    void propertyChanged(uint64_t id, const mpv_event_property& p);
    void logMessage(const mpv_event_log_message& m);
    // Every HTTP request for the source carries its headers: they are set
    // while libmpv holds the file at "on_load" and cleared again at
    // "on_unload".
    QCoro::Task<> applyHeaders(uint64_t hookId);
    QCoro::Task<> clearHeaders(uint64_t hookId);

    void setPlaying(bool v);
    void setCompleted(bool v);
    void setPosition(qint64 v);
    void setDuration(qint64 v);
    void setBuffering(bool v);
    // Every field back to its value after creation, except rate and volume.
    void reset(bool withPlaying);
    // libmpv started the next source by itself: it becomes the source.
    void advance();
    // Takes the finished entry out of libmpv's playlist, so that the source
    // is its first entry again, as play() after the end expects.
    QCoro::Task<> dropFinishedEntry();
    // Sends the seek kept while the source was loading, if one still waits.
    QCoro::Task<> seekWhenLoaded();
    // Streams deliver on a later turn of the event loop, in the order the
    // changes happened, so no listener runs inside the call that caused it.
    void deliverLater(Event e);
    void deliver();
    // A source opened or stopped: an advance still waiting to be delivered
    // belongs to what was there before.
    void forgetAdvances();

    // --- what the operations share (mpvplayer.cpp) ------------------------------

    // Takes down whatever is loaded and loads the source, playing. Runs
    // holding the engine lock.
    QCoro::Task<> load();
    // A play after a failed load loads the source again instead of reporting
    // playback of nothing. True when it did.
    QCoro::Task<bool> reloadIfFailed();
    // Without an engine nothing plays; saying so beats a silent "playing".
    bool unavailable();
    void announceUnavailable();

    // --- state ------------------------------------------------------------------

    // Request ids start above the observed-property ids so that a stray id is
    // never mistaken for one of them while reading a log.
    static constexpr uint64_t FirstRequestId = 1000;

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
    // A seek asked for before libmpv had loaded the source (libmpv refuses
    // one until then: "error running command"): sent once the source's
    // length is known, dropped with the source.
    std::optional<qint64> m_pendingSeekUs;
    // The source could not be loaded: a play loads it again rather than
    // reporting playback of nothing.
    bool m_loadFailed = false;
    // The source waiting in libmpv's playlist after the current one.
    struct Next {
        QString source;
        std::optional<HttpHeaders> headers;
        int64_t entryId = 0;
    };
    std::optional<Next> m_next;

    std::vector<Event> m_outbox;
    std::optional<qint64> m_delivered[5];
};
