#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

// Per-source HTTP request headers: name → value.
using HttpHeaders = QMap<QString, QString>;

// What the player is doing; the streams below report changes of it.
struct PlayerState {
    bool playing = false;
    bool completed = false;
    qint64 positionUs = 0;
    qint64 durationUs = 0;
    bool buffering = false;
    qint64 bufferedUs = 0; // libmpv "demuxer-cache-time"
    double rate = 1.0;     // kept across stop()
    double volume = 100;   // 0…100, kept across stop()
};

// One libmpv instance with a fixed configuration. Every operation except
// setAudioFilter waits for initialisation and then for the previous operation
// (one lock for all players), and completes once libmpv has answered each of
// its commands and property writes.
//
// The signals are the player's streams. They are emitted on the UI thread,
// never inside the call that caused them; all but errorOccurred skip a value
// equal to the one emitted last.
class MpvPlayer : public QObject {
    Q_OBJECT

public:
    // How loud each source plays, from the ReplayGain tags in its file.
    enum class Levelling { Off, Track, Album };
    Q_ENUM(Levelling)

    explicit MpvPlayer(QObject* parent = nullptr);
    ~MpvPlayer() override;

    [[nodiscard]] const PlayerState& state() const;

    // libmpv is loaded and started on a thread of its own when first needed:
    // by an operation or by this call. A player never used never loads it.
    void startEngine();

    QCoro::Task<> open(QString source, std::optional<HttpHeaders> headers = std::nullopt);
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> playOrPause();
    QCoro::Task<> stop();
    QCoro::Task<> seek(qint64 positionUs);
    QCoro::Task<> setVolume(double volume);
    // Throws std::invalid_argument for a rate of 0 or less.
    QCoro::Task<> setRate(double rate);
    // Throws when libmpv refuses the filter string; "" removes every filter.
    QCoro::Task<> setAudioFilter(QString filter);

    // Hands libmpv the source to play once the current one ends, so that it
    // starts on the sample after the current one's last (when both have the
    // same audio format). Replaces the one given before; an empty source
    // takes it back. When libmpv goes on to it, `advanced` reports it as
    // the source; open() and stop() forget it.
    QCoro::Task<> setNext(QString source, std::optional<HttpHeaders> headers = std::nullopt);
    // Whether consecutive sources of one format join without a gap.
    QCoro::Task<> setGapless(bool on);
    QCoro::Task<> setLevelling(Levelling mode);

Q_SIGNALS:
    void playingChanged(bool playing);
    void completedChanged(bool completed);
    void positionChanged(qint64 positionUs);
    void durationChanged(qint64 durationUs);
    void bufferingChanged(bool buffering);
    void errorOccurred(const QString& text);
    // libmpv went on by itself to the source given to setNext, which is the
    // source now; position, duration and completed start again as after
    // open(), while playing goes on. Delivered in order with the streams.
    void advanced(const QString& source);
    // libmpv could not be loaded or started: nothing will play. Emitted when
    // that is found, and again at each request to play.
    void engineUnavailable();

private:
    class Private;
    std::unique_ptr<Private> d;
};
