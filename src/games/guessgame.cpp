#include "guessgame.h"

#include "async/tasks.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>

#include <chrono>

namespace {

// libmpv refuses a seek until it has loaded the file, so the clip's seek
// waits for the track's first moments to play (they are heard before the
// clip), for the load to fail, or for a stream's network time-out to pass.
QCoro::Task<> untilHeard(MpvPlayer* player) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        const PlayerState& state = player->state();
        if (state.positionUs > 0 || !state.playing)
            co_return;
        QCoro::Task<> tick = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await tick;
    }
}

} // namespace

GuessGame::GuessGame(QObject* parent)
    : GuessGame(controllerProvider::bound(), parent) {}

GuessGame::GuessGame(AppController* controller, QObject* parent)
    : QObject(parent)
    , controller(controller) {
    Q_ASSERT(controller);
    clipTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a clip is five seconds.
    clipTimer.setTimerType(Qt::PreciseTimer);
    clipTimer.setInterval(clipMs);
    connect(&clipTimer, &QTimer::timeout, this,
            [this] { detach(this->controller->audio->pause(), "pausing at the end of a clip"); });
}

GuessGame::~GuessGame() {
    leave();
}

double GuessGame::clipStart(const Track& track) {
    return track.durationSeconds() > 0 ? track.durationSeconds() * 0.25 : 0.0;
}

QCoro::Task<> GuessGame::nextRound() {
    // One round at a time: a second press on the button while its round is
    // being prepared (a double click) starts nothing more.
    if (m_starting)
        co_return;
    // Online every track can be streamed, hidden ones too; offline only
    // those with a file on disk (downloads and the demo tracks).
    QList<Track> eligible;
    for (const Track& t : controller->tracks)
        if (controller->online || t.localPath())
            eligible.append(t);
    shuffle(eligible, random);
    if (eligible.size() < 4) {
        controller->notice(tr("Для игры нужно хотя бы 4 доступных трека."));
        co_return;
    }

    // The page may go away at any wait below; the controller stays.
    const QPointer<GuessGame> self(this);
    AppController* const c = controller;
    QCoro::Task<> pausing = c->audio->pause();
    m_starting = true;
    try {
        co_await pausing;
    } catch (...) {
        if (self)
            m_starting = false;
        throw;
    }
    if (!self)
        co_return;
    m_starting = false;
    // Left while pausing: nothing has started, so nothing is to be undone.
    if (m_left)
        co_return;

    options = eligible.mid(0, 4);
    answer = options[qsizetype(random.bounded(4))];
    picked.reset();
    ++round;
    loading = true;
    Q_EMIT changed();
    c->setGameActive(true);

    const Track track = *answer;
    QCoro::Task<> request = c->playTrack(track, QList<Track>{});
    // playTrack numbers its request before its first wait.
    const int serial = c->playSerial;
    try {
        co_await request;
    } catch (...) {
        c->noticeFailure();
    }
    if (!self || self->m_left) {
        // Left while the track was loading: the pause of the clean-up may
        // have come before the track started, so the answer would play on.
        // Unless another request has taken over since, it is paused now.
        if (c->playSerial == serial && !c->gameActive)
            detach(c->audio->pause(), "pausing a clip whose game was left");
        co_return;
    }

    QCoro::Task<> heard = untilHeard(c->audio->player());
    co_await heard;
    if (!self || m_left)
        co_return;
    QCoro::Task<> seeking = c->seek(clipStart(track));
    co_await seeking;
    if (!self || m_left)
        co_return;
    startClip();
    loading = false;
    Q_EMIT changed();
}

void GuessGame::choose(const Track& track) {
    if (loading || picked)
        return;
    clipTimer.stop();
    detach(controller->audio->pause(), "pausing the clip at a pick");
    picked = track.id();
    if (answer && track.id() == answer->id())
        ++rightAnswers;
    Q_EMIT changed();
}

QCoro::Task<> GuessGame::replay() {
    if (!answer)
        co_return;
    const QPointer<GuessGame> self(this);
    AppController* const c = controller;
    QCoro::Task<> seeking = c->seek(clipStart(*answer));
    co_await seeking;
    // Left meanwhile: the clean-up has paused, and the clip must not resume.
    if (!self || m_left)
        co_return;
    QCoro::Task<> playing = c->audio->play();
    co_await playing;
    if (!self || m_left)
        co_return;
    startClip();
}

void GuessGame::startClip() {
    clipTimer.stop();
    clipTimer.start();
}

void GuessGame::leave() {
    if (m_left)
        return;
    m_left = true;
    clipTimer.stop();
    // The player bar shows the title of what is loaded again.
    controller->setGameActive(false);
    detach(controller->audio->pause(), "pausing as the game is left");
}

void GuessGame::startNextRound() {
    detach(nextRound(), "a round of the game");
}

void GuessGame::chooseOption(const QString& trackId) {
    for (const Track& t : options)
        if (t.id() == trackId) {
            choose(t);
            return;
        }
}

void GuessGame::startReplay() {
    detach(replay(), "replaying the clip");
}

QVariantList GuessGame::optionValues() const {
    QVariantList out;
    for (const Track& t : options)
        out.append(TrackListModel::values(t));
    return out;
}
