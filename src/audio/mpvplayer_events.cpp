// libmpv's events, drained on the UI thread, and the player's streams they
// feed: replies resume the operations waiting for them, property changes
// and file events become state, hooks set the source's request headers.

#include "async/tasks.h"
#include "audio/mpvplayer_p.h"

#include <QPointer>

#include <cstring>

namespace {

qint64 toMicroseconds(double seconds) {
    return static_cast<qint64>(seconds * 1'000'000.0);
}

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

// The playlist entry named in a "loadfile" reply.
int64_t entryIdOf(const mpv_node& result) {
    if (result.format != MPV_FORMAT_NODE_MAP)
        return 0;
    const mpv_node_list* map = result.u.list;
    for (int i = 0; i < map->num; ++i)
        if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 &&
            map->values[i].format == MPV_FORMAT_INT64)
            return map->values[i].u.int64;
    return 0;
}

} // namespace

void MpvPlayer::Private::wakeup(void* self) {
    static_cast<Private*>(self)->scheduleDrain();
}

void MpvPlayer::Private::scheduleDrain() {
    if (m_drainQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        q, [this] { drain(); }, Qt::QueuedConnection);
}

void MpvPlayer::Private::drain() {
    m_drainQueued = false;
    while (m_handle) {
        mpv_event* event = lib().waitEvent(m_handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handle(*event);
    }
}

void MpvPlayer::Private::handle(const mpv_event& event) {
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
        if (event.event_id == MPV_EVENT_COMMAND_REPLY && event.error >= 0)
            result->entryId = entryIdOf(static_cast<const mpv_event_command*>(event.data)->result);
        result->done = true;
        if (handle)
            handle.resume();
        return;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        propertyChanged(event.reply_userdata, *static_cast<mpv_event_property*>(event.data));
        return;
    case MPV_EVENT_START_FILE: {
        const auto* start = static_cast<const mpv_event_start_file*>(event.data);
        if (m_next && start->playlist_entry_id == m_next->entryId)
            advance();
        if (m_running) {
            setPlaying(true);
            setCompleted(false);
        }
        setBuffering(true);
        return;
    }
    case MPV_EVENT_END_FILE: {
        // A file that ends by itself stays open at its end (keep-open) and
        // reports through "eof-reached"; what arrives here is the end of a
        // file that failed, or one that was stopped or replaced, or one that
        // libmpv goes on from to the next source, which plays on at once.
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR && m_source)
            m_loadFailed = true;
        if (end->reason == MPV_END_FILE_REASON_EOF && m_next)
            return;
        if (end->reason == MPV_END_FILE_REASON_EOF || end->reason == MPV_END_FILE_REASON_ERROR) {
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

void MpvPlayer::Private::propertyChanged(uint64_t id, const mpv_event_property& p) {
    const auto flag = [&]() -> std::optional<bool> {
        if (p.format != MPV_FORMAT_FLAG)
            return std::nullopt;
        return *static_cast<int*>(p.data) != 0;
    };
    // An unavailable time (no file loaded) counts as zero.
    const auto time = [&]() -> qint64 {
        return p.format == MPV_FORMAT_DOUBLE ? toMicroseconds(*static_cast<double*>(p.data)) : 0;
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
        // libmpv reports the end of every file, also of one it goes on from
        // to the next source; only the end of the last one completes.
        if (const auto eof = flag(); eof && *eof && !m_next) {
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

void MpvPlayer::Private::logMessage(const mpv_event_log_message& m) {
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

QCoro::Task<> MpvPlayer::Private::applyHeaders(uint64_t hookId) {
    const Result path = co_await getString("path");
    // The file being loaded is the source, or the next source when libmpv
    // goes on to it.
    const QString loading = QString::fromUtf8(path.text);
    const std::optional<HttpHeaders>* headers = nullptr;
    if (m_source && loading == m_source->first)
        headers = &m_source->second;
    else if (m_next && loading == m_next->source)
        headers = &m_next->headers;
    if (path.error >= 0 && headers && *headers && !(*headers)->isEmpty()) {
        QList<QByteArray> fields;
        for (auto it = (*headers)->cbegin(); it != (*headers)->cend(); ++it)
            fields.append((it.key() + QStringLiteral(": ") + it.value()).toUtf8());
        NodeList list(fields);
        co_await setProperty("http-header-fields", MPV_FORMAT_NODE, list.node());
    }
    if (m_handle)
        lib().hookContinue(m_handle, hookId);
}

QCoro::Task<> MpvPlayer::Private::clearHeaders(uint64_t hookId) {
    NodeList none({});
    co_await setProperty("http-header-fields", MPV_FORMAT_NODE, none.node());
    co_await setString("start", "none");
    co_await setString("end", "none");
    if (m_handle)
        lib().hookContinue(m_handle, hookId);
}

void MpvPlayer::Private::setPlaying(bool v) {
    state.playing = v;
    deliverLater({Stream::Playing, v});
}

void MpvPlayer::Private::setCompleted(bool v) {
    state.completed = v;
    deliverLater({Stream::Completed, v});
}

void MpvPlayer::Private::setPosition(qint64 v) {
    state.positionUs = v;
    deliverLater({Stream::Position, v});
}

void MpvPlayer::Private::setDuration(qint64 v) {
    state.durationUs = v;
    deliverLater({Stream::Duration, v});
    if (v > 0 && m_pendingSeekUs)
        detach(seekWhenLoaded(), "seeking in the source just loaded");
}

void MpvPlayer::Private::setBuffering(bool v) {
    state.buffering = v;
    deliverLater({Stream::Buffering, v});
}

void MpvPlayer::Private::reset(bool withPlaying) {
    m_pendingSeekUs.reset();
    if (withPlaying)
        setPlaying(false);
    setPosition(0);
    setDuration(0);
    setCompleted(false);
    setBuffering(false);
    state.bufferedUs = 0;
}

void MpvPlayer::Private::advance() {
    Next next = std::move(*m_next);
    m_next.reset();
    m_source.emplace(next.source, std::move(next.headers));
    m_loadFailed = false;
    // Told first, so that what the listeners describe as playing has
    // changed before the new source's duration and positions arrive.
    deliverLater({Stream::Advanced, 0, next.source});
    reset(false);
    detach(dropFinishedEntry(), "taking the finished entry out of the playlist");
}

QCoro::Task<> MpvPlayer::Private::dropFinishedEntry() {
    const Turn turn = co_await this->turn();
    if (!turn)
        co_return;
    // Keeps only what plays. An operation that ran in between has done so
    // already (open, stop, setNext), and doing it again is harmless: no next
    // source is handed over before the advance has been delivered.
    if (!m_next)
        co_await command("playlist-clear");
}

void MpvPlayer::Private::forgetAdvances() {
    std::erase_if(m_outbox, [](const Event& e) { return e.stream == Stream::Advanced; });
}

void MpvPlayer::Private::deliverLater(Event e) {
    m_outbox.push_back(std::move(e));
    if (m_outbox.size() == 1)
        QMetaObject::invokeMethod(
            q, [this] { deliver(); }, Qt::QueuedConnection);
}

void MpvPlayer::Private::deliver() {
    const QPointer<MpvPlayer> alive(q);
    auto events = std::exchange(m_outbox, {});
    for (const Event& e : events) {
        if (!alive)
            return;
        const auto index = static_cast<size_t>(e.stream);
        if (e.stream != Stream::Error && e.stream != Stream::Advanced) {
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
        case Stream::Advanced:
            Q_EMIT q->advanced(e.text);
            break;
        }
    }
}
