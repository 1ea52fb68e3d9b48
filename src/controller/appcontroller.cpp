#include "controller/appcontroller.h"
#include "controller/tasks.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

Q_LOGGING_CATEGORY(lcController, "tavune.controller")

namespace {

const QString kKeyServer = QStringLiteral("server");
const QString kKeyUsername = QStringLiteral("username");
const QString kKeyToken = QStringLiteral("token");

constexpr int kNoticeMs = 8000;

struct DemoTrack {
    const char* title;
    const char* genre;
};
constexpr DemoTrack kDemoTracks[] = {
    {"Low Orbit", "Electronic"}, {"Afterglow", "Ambient"},       {"Night Circuit", "Phonk"},
    {"Soft Signal", "Lo-fi"},    {"Glass Garden", "Electronic"}, {"Last Light", "Ambient"},
};

// A cached value of another JSON type than its key holds stops the loading
// at that key.
const Json& expect(const Json& value, Json::Type type, const QString& key) {
    if (value.type() != type)
        throw RecordError(QStringLiteral("the cached \"%1\" is %2, not %3")
                              .arg(key, QLatin1String(jsonTypeName(value.type())),
                                   QLatin1String(jsonTypeName(type)))
                              .toStdString());
    return value;
}

// Copies one demo asset into the account folder; runs on a worker thread so
// the window stays responsive while megabytes move.
qint64 copyAsset(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw PlatformError("cannot read the demo asset " + from.toStdString());
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        throw PlatformError("cannot read the demo asset " + from.toStdString());
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        target.write(bytes) != bytes.size() || !target.flush())
        throw PlatformError("cannot write " + to.toStdString());
    return bytes.size();
}

} // namespace

AppController::AppController(TavuneAudio* audio, Platform platform, QObject* parent)
    : QObject(parent)
    , audio(audio)
    , http(std::make_unique<HttpClient>())
    , secureStorage(platform.secureStorage)
    , playChain(QtFuture::makeReadyFuture())
    , m_platform(std::move(platform)) {
    subscribeToPlayer();
    ticker.setInterval(1000);
    connect(&ticker, &QTimer::timeout, this, &AppController::tick);
    ticker.start();
}

AppController::~AppController() {
    dispose();
    // Operations still under way hold this controller in their frames. With
    // the client closed their requests fail at once and the store finishes
    // what was posted, so they end within moments; let them, rather than
    // resume into freed memory.
    const QDeadlineTimer deadline(5000);
    while ((RunningTask::count() > 0 || refreshing || syncing || busy || switchingAccount ||
            externalSearching || !downloads.isEmpty()) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (deadline.hasExpired())
        qCWarning(lcController) << "operations still running when the controller went away";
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
                    position = seconds(us);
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
        connect(player, &MpvPlayer::errorOccurred, this,
                [this](const QString& text) {
                    if (!text.isEmpty())
                        notice(QStringLiteral(
                            "Не удалось воспроизвести трек. Проверь файл и подключение."));
                }),
    };
}

// ------------------------------------------------------------- start-up

QCoro::Task<> AppController::initialize() {
    std::exception_ptr failure;
    try {
        server = m_platform.preferences->value(kKeyServer).value_or(QString());
        username = m_platform.preferences->value(kKeyUsername).value_or(defaultUsername());
        token = (co_await secureStorage->read(kKeyToken)).value_or(QString());
    } catch (...) {
        // Without readable preferences or a reachable keyring the player still
        // starts, in demo mode, and says why.
        failure = std::current_exception();
        token.clear();
    }
    demo = server.isEmpty() || token.isEmpty();
    try {
        co_await _openStore();
        if (demo)
            co_await _seedDemo();
        else
            co_await refresh();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        notice(explain(failure));
    ready = true;
    notify();
}

QString AppController::accountFolder() const {
    QString account = QStringLiteral("demo");
    if (!demo) {
        const QByteArray digest = QCryptographicHash::hash((server + u'|' + username).toUtf8(),
                                                           QCryptographicHash::Sha256);
        account = QString::fromLatin1(digest.toHex().left(24));
    }
    return QDir(m_platform.supportDir).filePath(QStringLiteral("tavune/") + account);
}

QCoro::Task<> AppController::_openStore() {
    if (store) {
        co_await store->close();
        store.reset();
    }
    const QString folder = accountFolder();
    dataDir = folder;
    if (!QDir().mkpath(folder))
        throw PlatformError("cannot create the folder " + folder.toStdString());
    store = LocalStore::open(folder);

    // All reads are queued at once and run in this order on the store's
    // thread; each is applied as it is awaited, so a bad value stops the
    // loading at its key and keeps what came before.
    LocalStore& s = *store;
    auto tracksRead = s.read(QStringLiteral("tracks"));
    auto mixesRead = s.read(QStringLiteral("mixes"));
    auto statsRead = s.read(QStringLiteral("stats"));
    auto eventsRead = s.read(QStringLiteral("events"));
    auto embeddingsRead = s.read(QStringLiteral("embeddings"));
    auto hiddenRead = s.read(QStringLiteral("hidden"));
    auto discoveryRead = s.read(QStringLiteral("discovery"));

    if (const auto value = co_await tracksRead) {
        QList<Track> loaded;
        for (const Json& item : expect(*value, Json::Type::Array, "tracks").toArray()) {
            Track t = Track::fromJson(item);
            // A copy deleted behind our back turns the track into a stream.
            if (t.localPath() && !QFileInfo::exists(*t.localPath()))
                t = t.copy(true);
            loaded.append(std::move(t));
        }
        tracks = std::move(loaded);
    } else {
        tracks.clear();
    }
    if (const auto value = co_await mixesRead) {
        QList<Mix> loaded;
        for (const Json& item : expect(*value, Json::Type::Array, "mixes").toArray())
            loaded.append(Mix::fromJson(item));
        mixes = std::move(loaded);
    } else {
        mixes.clear();
    }
    const auto objectOrEmpty = [](const std::optional<Json>& value, const QString& key) {
        return value ? expect(*value, Json::Type::Object, key).toObject() : JsonObject();
    };
    stats = objectOrEmpty(co_await statsRead, QStringLiteral("stats"));
    events = objectOrEmpty(co_await eventsRead, QStringLiteral("events"));
    embeddings = objectOrEmpty(co_await embeddingsRead, QStringLiteral("embeddings"));
    hidden.clear();
    if (const auto value = co_await hiddenRead) {
        for (const Json& id : expect(*value, Json::Type::Array, "hidden").toArray())
            if (id.isString())
                hidden.insert(id.toString());
    }
    const auto storedDiscovery = co_await discoveryRead;
    discovery = storedDiscovery
                    ? expect(*storedDiscovery, Json::Type::Number, "discovery").toDouble()
                    : 0.45;
    _localSuggestions();
}

QCoro::Task<> AppController::_seedDemo() {
    if (!tracks.isEmpty())
        co_return;
    const QDir assets(m_platform.assetDir);
    const QDir folder(*dataDir);
    for (int i = 0; i < 6; ++i) {
        const QString from = assets.filePath(QStringLiteral("assets/audio/demo_%1.wav").arg(i));
        const QString to = folder.filePath(QStringLiteral("demo_%1.wav").arg(i));
        // (A named future: g++ 12 destroys some temporaries of a co_await
        // expression twice.)
        QFuture<qint64> copying = QtConcurrent::run(copyAsset, from, to);
        const qint64 bytes = co_await copying;
        Track::Fields f;
        f.id = QStringLiteral("demo-%1").arg(i);
        f.title = QString::fromUtf8(kDemoTracks[i].title);
        f.artist = QStringLiteral("Tavune Sessions");
        f.album = QStringLiteral("First Frequencies");
        f.genre = QString::fromUtf8(kDemoTracks[i].genre);
        f.format = QStringLiteral("WAV");
        f.durationSeconds = 24;
        f.byteSize = bytes;
        f.sampleRate = 44100;
        f.bitDepth = 16;
        f.demo = true;
        f.localPath = to;
        tracks.append(Track(std::move(f)));
    }
    mixes = {
        Mix(QStringLiteral("demo-night"), QStringLiteral("После полуночи"),
            {QStringLiteral("demo-0"), QStringLiteral("demo-2"), QStringLiteral("demo-5")}),
        Mix(QStringLiteral("demo-focus"), QStringLiteral("В своём мире"),
            {QStringLiteral("demo-1"), QStringLiteral("demo-3"), QStringLiteral("demo-4")}),
    };
    co_await _persistTracks();
    co_await saveMixes();
    _localSuggestions();
}

// ------------------------------------------------------------- lifecycle

QCoro::Task<> AppController::savePlayback() {
    if (switchingAccount)
        co_return;
    co_await _checkpoint(false);
    detach(sync(), "synchronising after saving playback");
}

void AppController::dispose() {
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
    if (store)
        detach(store->close(), "closing the store");
    http->close();
    disconnect(this, &AppController::changed, nullptr, nullptr);
}

// ------------------------------------------------------------- ticker

void AppController::tick() {
    if (switchingAccount)
        return;
    if (playing && !buffering && current && eventId)
        listened += 1.0;
    ++ticks;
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

QString AppController::explain(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& e) {
        if (e.status() == 401)
            return QStringLiteral(
                "Сессия истекла. Подключись к серверу снова; скачанная музыка доступна.");
        if (e.body() && e.body()->isObject()) {
            const Json& text = (*e.body())[u"error"];
            if (text.isString())
                return text.toString();
        }
        return QStringLiteral("Сервер недоступен. Скачанная музыка продолжает работать.");
    } catch (...) {
        return QStringLiteral(
            "Не удалось выполнить действие. Проверь свободное место и попробуй снова.");
    }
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
        "Tavune.Core", 1, 0, "Controller", [](QQmlEngine*, QJSEngine* js) -> QObject* {
            AppController* controller = bound();
            if (!controller) {
                js->throwError(QStringLiteral("Override controller at startup"));
                return nullptr;
            }
            QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
            return controller;
        });
}
} // namespace controllerProvider
