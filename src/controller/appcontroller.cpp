#include "controller/appcontroller.h"
#include "async/tasks.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QException>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcController, "tavune.controller")

namespace {

constexpr int kNoticeMs = 8000;

} // namespace

AppController::AppController(TavuneAudio* audio, Platform platform, QObject* parent)
    : QObject(parent)
    , audio(audio)
    , http(std::make_unique<HttpClient>())
    , secureStorage(platform.secureStorage)
    , playChain(QtFuture::makeReadyFuture())
    , m_platform(std::move(platform)) {
    subscribeToPlayer();
    connect(this, &AppController::tracksChanged, this, &AppController::prepareSearch);
    ticker.setInterval(1000);
    connect(&ticker, &QTimer::timeout, this, &AppController::tick);
    ticker.start();
}

AppController::~AppController() {
    close();
    // An owner that did not await dispose() must not leave operations to
    // resume into freed memory.
    if (!m_settled && operationsRunning()) {
        qCWarning(lcController) << "the controller goes away before dispose() ended";
        QCoro::Task<> disposing = dispose();
        QCoro::waitFor(disposing);
    }
}

void AppController::subscribeToPlayer() {
    MpvPlayer* player = audio->player();
    // Whole milliseconds, as seconds: 1.2345678 s is kept as 1.234.
    auto seconds = [](qint64 us) { return double(us / 1000) / 1000.0; };
    subscriptions = {
        connect(player, &MpvPlayer::playingChanged, this,
                [this](bool value) {
                    playing = value;
                    notify();
                }),
        connect(player, &MpvPlayer::bufferingChanged, this,
                [this](bool value) {
                    buffering = value;
                    notify();
                }),
        connect(player, &MpvPlayer::positionChanged, this,
                [this, seconds, shown = 0.0](qint64 us) mutable {
                    // Right after a seek to the start the engine may report a
                    // moment before it (its output's delay); nothing plays
                    // before 0.
                    position = std::max(0.0, seconds(us));
                    // Every notification redraws the window, and the player
                    // reports many times a second: the window follows the
                    // position when its whole second changes. The first step
                    // past 0 and any jump back are shown at once.
                    if (shown > 0 && position > shown && std::floor(position) == std::floor(shown))
                        return;
                    shown = position;
                    notify();
                }),
        connect(player, &MpvPlayer::durationChanged, this,
                [this, seconds](qint64 us) {
                    duration = seconds(us);
                    notify();
                }),
        connect(player, &MpvPlayer::completedChanged, this,
                [this](bool value) {
                    if (value)
                        detach(next(true), "advancing after the end of a track");
                }),
        connect(player, &MpvPlayer::advanced, this,
                [this](const QString& source) {
                    const auto handed = handedNext.constFind(source);
                    if (handed == handedNext.cend())
                        return;
                    const Track track = *handed;
                    handedNext.clear();
                    // A play request already under way when the engine went
                    // on replaces the open event: the change is then its own.
                    const int serial = playSerial;
                    const std::optional<QString> leaving = eventId;
                    std::function<QCoro::Task<>()> step = [this, track, serial, leaving] {
                        return _advanceTo(track, serial, leaving);
                    };
                    detach(onPlayChain(std::move(step)), "going on to the next track");
                }),
        connect(player, &MpvPlayer::engineUnavailable, this,
                [this] {
                    notice(tr("Аудиодвижок не запустился: без библиотеки libmpv "
                              "музыка не играет. Установи пакет libmpv2."));
                }),
        connect(player, &MpvPlayer::errorOccurred, this,
                [this](const QString& text) {
                    if (!text.isEmpty())
                        notice(tr("Не удалось воспроизвести трек. Проверь файл и подключение."));
                }),
    };
}

// ------------------------------------------------------------- lifecycle

QCoro::Task<> AppController::savePlayback() {
    if (switchingAccount)
        co_return;
    detach(_savePlaybackState(), "saving the playback state");
    co_await _checkpoint(false);
    detach(sync(), "synchronising after saving playback");
}

QCoro::Task<> AppController::finish() {
    ticker.stop();
    try {
        QCoro::Task<> remembering = _savePlaybackState();
        co_await remembering;
    } catch (const std::exception& e) {
        qCWarning(lcController) << "the playback state could not be stored:" << e.what();
    }
    try {
        co_await _checkpoint(false);
    } catch (const std::exception& e) {
        qCWarning(lcController) << "the last listening could not be stored:" << e.what();
    }
    if (store) {
        QCoro::Task<> closing = store->close();
        co_await closing;
    }
    m_finished = true;
}

bool AppController::operationsRunning() const {
    return RunningTask::count() > 0 || refreshing || syncing || busy || switchingAccount ||
           externalSearching || !downloads.isEmpty();
}

QCoro::Task<> AppController::dispose() {
    close();
    // The store finishes what was posted and failed requests end their
    // operations within moments; each looks at its state again as it ends.
    const QDeadlineTimer deadline(5000);
    while (operationsRunning() && !deadline.hasExpired())
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (operationsRunning())
        qCWarning(lcController) << "operations still running when the controller went away";
    m_settled = true;
}

void AppController::close() {
    if (m_disposed)
        return;
    m_disposed = true;
    for (const auto& c : std::as_const(subscriptions))
        disconnect(c);
    subscriptions.clear();
    if (searchTimer)
        searchTimer->stop();
    if (searchCancel)
        std::exchange(searchCancel, nullptr)();
    ticker.stop();
    if (sleepTimer)
        sleepTimer->stop();
    if (noticeTimer)
        noticeTimer->stop();
    // Posted before the store closes, so it is written first; after
    // finish() it is stored already, and the store is closed.
    if (!m_finished)
        detach(_savePlaybackState(), "saving the playback state");
    if (store)
        detach(store->close(), "closing the store");
    http->close();
}

// ------------------------------------------------------------- ticker

void AppController::tick() {
    if (switchingAccount)
        return;
    if (playing && !buffering && current && eventId)
        listened += 1.0;
    ++ticks;
    // Where the track is, kept every few seconds: a killed player comes
    // back near the place it was stopped.
    if (playing && ticks % 5 == 0)
        rememberPlayback();
    if (ticks % 30 == 0) {
        // Checkpoint, then send; a failed checkpoint sends nothing and says nothing.
        detach(
            [](AppController* self) -> QCoro::Task<> {
                co_await self->_checkpoint();
                co_await self->sync();
            }(this),
            "periodic checkpoint");
    }
    if (ticks % 60 == 0 && !demo)
        detach(refresh(), "periodic refresh");
}

// ------------------------------------------------------------- notices

void AppController::notice(const QString& text) {
    message = text;
    if (!noticeTimer) {
        noticeTimer = new QTimer(this);
        noticeTimer->setSingleShot(true);
        noticeTimer->setTimerType(Qt::PreciseTimer);
        connect(noticeTimer, &QTimer::timeout, this, [this] {
            message.clear();
            notify();
        });
    }
    noticeTimer->start(kNoticeMs);
    notify();
}

void AppController::noticeFailure() {
    notice(explain(std::current_exception()));
}

namespace {

// The failures of the disk itself (full, failing, unwritable, a file that
// cannot be opened or is damaged), as opposed to a busy lock or a store that
// is being closed.
bool isDiskFailure(const StoreError& e) {
    switch (e.code() & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

} // namespace

QString AppController::sessionEndedText() {
    return tr("Сессия истекла. Подключись к серверу снова; скачанная музыка доступна.");
}

QString AppController::explain(const std::exception_ptr& error) {
    const QString diskText =
        tr("Не удалось выполнить действие. Проверь свободное место и попробуй снова.");
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& e) {
        if (e.status() == 401)
            return sessionEndedText();
        if (e.body() && e.body()->isObject()) {
            const Json& text = (*e.body())[u"error"];
            if (text.isString())
                return text.toString();
        }
        return tr("Сервер недоступен. Скачанная музыка продолжает работать.");
    } catch (const RecordError& e) {
        // The server answered, but not in the shape the player reads.
        qCWarning(lcController) << "malformed answer:" << e.what();
        return tr("Сервер ответил непонятно. Попробуй позже.");
    } catch (const KeyringError& e) {
        qCWarning(lcController) << "keyring:" << e.what();
        switch (e.operation()) {
        case KeyringError::Operation::Read:
            return tr("Не удалось прочитать вход: связка ключей недоступна.");
        case KeyringError::Operation::Write:
            return tr("Не удалось сохранить вход: связка ключей недоступна.");
        case KeyringError::Operation::Remove:
            return tr("Не удалось удалить вход: связка ключей недоступна.");
        }
        return {};
    } catch (const PlatformError& e) {
        qCWarning(lcController) << "files:" << e.what();
        return diskText;
    } catch (const StoreError& e) {
        qCWarning(lcController) << "store:" << e.what();
        if (isDiskFailure(e))
            return diskText;
    } catch (const QUnhandledException& e) {
        // A failure on a worker thread arrives wrapped; what it was is inside.
        if (e.exception())
            return explain(e.exception());
    } catch (const std::exception& e) {
        qCWarning(lcController) << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcController) << "failed with an unknown error";
    }
    return tr("Не удалось выполнить действие. Попробуй снова.");
}

// ------------------------------------------------------------- QML access

namespace controllerProvider {
namespace {
QPointer<AppController> g_bound;
}

void bind(AppController* controller) {
    g_bound = controller;
}

void unbind() {
    g_bound = nullptr;
}

AppController* bound() {
    return g_bound.data();
}

void registerTypes() {
    qmlRegisterSingletonType<AppController>(
        "Tavune.Core", 1, 0, "Controller", [](QQmlEngine* qml, QJSEngine* js) -> QObject* {
            AppController* controller = bound();
            if (!controller) {
                js->throwError(QStringLiteral("Override controller at startup"));
                return nullptr;
            }
            QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
            // Every text of the engine's views is made again in the new language.
            QObject::connect(controller, &AppController::languageChanged, qml,
                             &QQmlEngine::retranslate);
            return controller;
        });
}
} // namespace controllerProvider
