#pragma once

#include "audio/mpvplayer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>

#include <optional>

// What plays, in the form operating-system media controls use.
struct NowPlaying {
    QString id;
    QString title;
    QString album;
    QString artist;
    std::optional<qint64> durationUs;
    bool playable = true;
};

enum class MediaAction { SkipToPrevious, Play, Pause, SkipToNext, Seek };

struct TransportState {
    enum class Processing { Idle, Buffering, Ready, Completed };
    Processing processing = Processing::Idle;
    bool playing = false;
    QList<QPair<MediaAction, QString>> controls;
    std::optional<QList<int>> compactActionIndices;
    QSet<MediaAction> systemActions;
    qint64 positionUs = 0;
    qint64 bufferedPositionUs = 0;
    double speed = 1.0;
    QDateTime updatedAt = QDateTime::currentDateTimeUtc();
};

// The controller's audio: opens a source with a description of the track,
// forwards play, pause, stop and seek, and publishes nowPlaying and
// transportState.
class TavuneAudio : public QObject {
    Q_OBJECT

public:
    // The player is not owned; it lives for the whole run, like this object.
    explicit TavuneAudio(MpvPlayer* player, QObject* parent = nullptr);

    [[nodiscard]] MpvPlayer* player() const { return m_player; }
    [[nodiscard]] const std::optional<NowPlaying>& nowPlaying() const { return m_nowPlaying; }
    [[nodiscard]] const TransportState& transportState() const { return m_transportState; }

    QCoro::Task<> open(QString source, QString id, QString title, QString artist, QString album,
                       std::optional<HttpHeaders> headers = std::nullopt);
    // The source to play once the current one ends, with the description
    // to publish when it starts; an empty source takes it back.
    QCoro::Task<> setNext(QString source, QString id, QString title, QString artist, QString album,
                          std::optional<HttpHeaders> headers = std::nullopt);
    // Describes a track that waits to be played without opening it (the
    // one the last run left): the media controls show it, paused.
    void describe(QString id, QString title, QString artist, QString album, qint64 durationUs);
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> stop();
    QCoro::Task<> seek(qint64 positionUs);

    void _broadcast();

Q_SIGNALS:
    void nowPlayingChanged();
    void transportStateChanged();
    // The player has sought to this position (a jump, not a position tick).
    void seeked(qint64 positionUs);

private:
    void publish(std::optional<NowPlaying> value);
    void publish(TransportState value);

    MpvPlayer* m_player;
    std::optional<NowPlaying> m_nowPlaying;
    // Descriptions of the sources handed over as the next one since the
    // last open, by source: the player may already have gone on to one that
    // a later setNext replaced.
    QHash<QString, NowPlaying> m_handedOver;
    TransportState m_transportState;
};
