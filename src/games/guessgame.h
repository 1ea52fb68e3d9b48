#pragma once

#include "controller/appcontroller.h"
#include "models/records.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

// One game of "guess the track": five seconds of a track picked at random,
// four titles to choose from. It lives as long as the games page: made when
// the page is shown, and leaving the page (destroying it) ends the game.
//
// It drives playback through the controller (playTrack, seek) and the audio
// engine (play, pause), and sets the controller's gameActive while it runs,
// which hides the title in the player bar and keeps the queue closed.
class GuessGame : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int round READ roundNumber NOTIFY changed)
    Q_PROPERTY(int rightAnswers READ rightAnswerCount NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    // Identifier of the option picked in this round, "" before a pick.
    Q_PROPERTY(QString picked READ pickedId NOTIFY changed)
    Q_PROPERTY(QString answerId READ answerId NOTIFY changed)
    // The options' roles by name, as a track row has them.
    Q_PROPERTY(QVariantList options READ optionValues NOTIFY changed)
    // Rounds answered so far: this one counts once an option is picked.
    Q_PROPERTY(int answered READ answered NOTIFY changed)

public:
    // The length of every clip.
    static constexpr int clipMs = 5000;

    // Over the controller that QML reaches as Tavune.Core/Controller.
    explicit GuessGame(QObject* parent = nullptr);
    explicit GuessGame(AppController* controller, QObject* parent = nullptr);
    // Leaving the page ends the game.
    ~GuessGame() override;

    AppController* const controller;
    QRandomGenerator random{QRandomGenerator::securelySeeded()};
    QList<Track> options;
    std::optional<Track> answer;
    int round = 0;
    int rightAnswers = 0;
    std::optional<QString> picked;
    bool loading = false;
    // Pauses the clip when its five seconds are over; stopped = no clip pending.
    QTimer clipTimer;

    QCoro::Task<> nextRound();
    void choose(const Track& track);
    QCoro::Task<> replay();
    // Stops the clip, gives the player bar its title back and pauses.
    void leave();

    // Where a track's clip starts: a quarter into it, or its beginning when
    // its record knows no length.
    [[nodiscard]] static double clipStart(const Track& track);

    // Uniform Fisher–Yates: every order of the list is equally likely.
    template <typename T> static void shuffle(QList<T>& list, QRandomGenerator& random) {
        for (qsizetype i = list.size() - 1; i > 0; --i)
            std::swap(list[i], list[qsizetype(random.bounded(quint32(i + 1)))]);
    }

    // ---- QML access
    Q_INVOKABLE void startNextRound();
    // Picks the option with this identifier; other identifiers do nothing.
    Q_INVOKABLE void chooseOption(const QString& trackId);
    Q_INVOKABLE void startReplay();

    [[nodiscard]] int roundNumber() const { return round; }
    [[nodiscard]] int rightAnswerCount() const { return rightAnswers; }
    [[nodiscard]] bool isLoading() const { return loading; }
    [[nodiscard]] QString pickedId() const { return picked.value_or(QString()); }
    [[nodiscard]] QString answerId() const { return answer ? answer->id() : QString(); }
    [[nodiscard]] QVariantList optionValues() const;
    [[nodiscard]] int answered() const { return picked ? round : std::max(round - 1, 0); }

Q_SIGNALS:
    // Any field may have changed.
    void changed();

private:
    void startClip();

    bool m_left = false;
    // From a round's start until its `loading` is set.
    bool m_starting = false;
};
