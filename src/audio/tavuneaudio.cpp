/*
 * Turns the player's signals and the callers' track descriptions into two published values: what
 * plays and the transport state. Callers' descriptions are recorded here, while playing, position
 * and duration changes come back from the player and refresh what is published. m_handedOver links
 * the two sides: setNext() files a description under its source, and the player's advanced signal
 * looks it up by that source.
 */
#include "audio/tavuneaudio.h"

TavuneAudio::TavuneAudio(MpvPlayer* player, QObject* parent)
    : QObject(parent)
    , m_player(player) {
    connect(m_player, &MpvPlayer::playingChanged, this, [this] { _broadcast(); });
    connect(m_player, &MpvPlayer::positionChanged, this, [this] { _broadcast(); });
    connect(m_player, &MpvPlayer::durationChanged, this, [this](qint64 durationUs) {
        // A length of 0 is the player forgetting the source it stopped (its
        // report arrives a turn later, when the next track may already be
        // the current one): not news of the track described.
        if (!m_nowPlaying || durationUs <= 0)
            return;
        // open() publishes without a length, so it is filled in here; the rest of the description
        // stays.
        NowPlaying now = *m_nowPlaying;
        now.durationUs = durationUs;
        publish(std::move(now));
    });
    connect(m_player, &MpvPlayer::advanced, this, [this](const QString& source) {
        const auto it = m_handedOver.constFind(source);
        // Copied out before the clear below, which invalidates the iterator. A source with no
        // description leaves the published one as it was.
        const std::optional<NowPlaying> now =
            it == m_handedOver.cend() ? std::nullopt : std::optional(*it);
        m_handedOver.clear();
        if (now)
            publish(now);
    });
}

QCoro::Task<> TavuneAudio::open(QString source, QString id, QString title, QString artist,
                                QString album, std::optional<HttpHeaders> headers) {
    m_handedOver.clear();
    // Published before the player is asked, so the new track shows while its source loads.
    // NowPlaying takes album before artist, the reverse of the parameters.
    publish(NowPlaying{std::move(id), std::move(title), std::move(album), std::move(artist),
                       std::nullopt, true});
    co_await m_player->open(std::move(source), std::move(headers));
}

QCoro::Task<> TavuneAudio::setNext(QString source, QString id, QString title, QString artist,
                                   QString album, std::optional<HttpHeaders> headers) {
    // Must come before the player's call, which moves the source away.
    if (!source.isEmpty())
        m_handedOver.insert(source, NowPlaying{std::move(id), std::move(title), std::move(album),
                                               std::move(artist), std::nullopt, true});
    co_await m_player->setNext(std::move(source), std::move(headers));
}

void TavuneAudio::describe(QString id, QString title, QString artist, QString album,
                           qint64 durationUs) {
    m_handedOver.clear();
    publish(NowPlaying{std::move(id), std::move(title), std::move(album), std::move(artist),
                       durationUs > 0 ? std::optional(durationUs) : std::nullopt, true});
}

QCoro::Task<> TavuneAudio::play() {
    co_await m_player->play();
}

QCoro::Task<> TavuneAudio::pause() {
    co_await m_player->pause();
}

QCoro::Task<> TavuneAudio::seek(qint64 positionUs) {
    co_await m_player->seek(positionUs);
    // Reached only if the player's seek did not throw; it carries the position asked for.
    Q_EMIT seeked(positionUs);
}

QCoro::Task<> TavuneAudio::stop() {
    m_handedOver.clear();
    co_await m_player->stop();
    // Copied after the wait, so it includes what was broadcast meanwhile; controls and position
    // are kept.
    TransportState stopped = m_transportState;
    stopped.processing = TransportState::Processing::Idle;
    stopped.playing = false;
    publish(std::move(stopped));
}

// Describes the player as it is now, whatever event asked for it.
void TavuneAudio::_broadcast() {
    using Processing = TransportState::Processing;
    const PlayerState& s = m_player->state();
    TransportState t;
    t.controls = {
        {MediaAction::SkipToPrevious, QStringLiteral("Previous")},
        s.playing ? qMakePair(MediaAction::Pause, QStringLiteral("Pause"))
                  : qMakePair(MediaAction::Play, QStringLiteral("Play")),
        {MediaAction::SkipToNext, QStringLiteral("Next")},
    };
    t.systemActions = {MediaAction::Seek};
    // Indices into the controls above, so they must change together with that list.
    t.compactActionIndices = QList<int>{0, 1, 2};
    // Buffering wins over completed. Idle never comes from here, so a broadcast after stop()
    // replaces it.
    t.processing = s.buffering   ? Processing::Buffering
                   : s.completed ? Processing::Completed
                                 : Processing::Ready;
    t.playing = s.playing;
    t.positionUs = s.positionUs;
    t.bufferedPositionUs = s.bufferedUs;
    t.speed = s.rate;
    t.updatedAt = QDateTime::currentDateTimeUtc();
    publish(std::move(t));
}

void TavuneAudio::publish(std::optional<NowPlaying> value) {
    // Stored before the signal, which carries no value: a slot reads it through nowPlaying().
    m_nowPlaying = std::move(value);
    Q_EMIT nowPlayingChanged();
}

void TavuneAudio::publish(TransportState value) {
    m_transportState = std::move(value);
    Q_EMIT transportStateChanged();
}
