#include "async/tasks.h"
#include "controller/appcontroller.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>

Q_DECLARE_LOGGING_CATEGORY(lcController)

// Start-up: the account is found, its store opened and read (or set aside
// when damaged), and the demo library seeded.

namespace {

const char* const kStoreSetAside = QT_TRANSLATE_NOOP(
    "AppController",
    "Локальную базу не удалось прочитать: она сохранена рядом, библиотека загружена заново.");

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

// Puts one demo asset into the account folder as a link to the program's own
// file: the sound is installed once and not stored again for every user and
// account. Where the folder cannot hold a link, it gets a copy, as it always
// did. Runs on a worker thread, since a copy moves megabytes.
qint64 placeAsset(const QString& from, const QString& to) {
    const QFileInfo asset(from);
    QFile source(from);
    if (!asset.isFile() || !source.open(QIODevice::ReadOnly))
        throw PlatformError("cannot read the demo asset " + from.toStdString());
    source.close();
    // An older copy or a stale link is replaced; a folder in the way stays and
    // makes both ways below fail.
    const QFileInfo existing(to);
    if (existing.isSymLink() || existing.isFile())
        QFile::remove(to);
    if (!QFile::link(asset.absoluteFilePath(), to) && !QFile::copy(from, to))
        throw PlatformError("cannot write " + to.toStdString());
    return asset.size();
}

} // namespace

// ------------------------------------------------------------- start-up

namespace {

// The decoders of the cached keys; they run on the store's thread.

QList<Track> tracksFrom(const Json& value) {
    QList<Track> loaded;
    const JsonArray& items = expect(value, Json::Type::Array, QStringLiteral("tracks")).toArray();
    loaded.reserve(qsizetype(items.size()));
    SharedTexts texts;
    for (const Json& item : items) {
        Track t = Track::fromJson(item, &texts);
        // A copy deleted behind our back turns the track into a stream.
        if (t.localPath() && !QFileInfo::exists(*t.localPath()))
            t = t.copy(true);
        loaded.append(std::move(t));
    }
    return loaded;
}

QList<Mix> mixesFrom(const Json& value) {
    QList<Mix> loaded;
    for (const Json& item : expect(value, Json::Type::Array, QStringLiteral("mixes")).toArray())
        loaded.append(Mix::fromJson(item));
    return loaded;
}

QSet<QString> hiddenFrom(const Json& value) {
    QSet<QString> ids;
    for (const Json& id : expect(value, Json::Type::Array, QStringLiteral("hidden")).toArray())
        if (id.isString())
            ids.insert(id.toString());
    return ids;
}

auto objectFrom(QString key) {
    return [key = std::move(key)](const Json& value) {
        return expect(value, Json::Type::Object, key).toObject();
    };
}

// Read straight from the stored text, without its document.
ListeningHistory historyFrom(QByteArrayView text) {
    std::optional<ListeningHistory> history = ListeningHistory::parse(text);
    if (!history)
        expect(Json::parse(text), Json::Type::Object, QStringLiteral("events"));
    return std::move(*history);
}

double discoveryFrom(const Json& value) {
    return expect(value, Json::Type::Number, QStringLiteral("discovery")).toDouble();
}

// A cached value the player cannot read is a failure of the store, not a
// malformed answer of the server's, though the same records decode both.
template <typename Decode> auto stored(Decode decode) {
    return [decode](const auto& value) {
        try {
            return decode(value);
        } catch (const RecordError& e) {
            throw StoreError(std::string("a cached value cannot be read: ") + e.what());
        }
    };
}

} // namespace

struct AppController::StoreLoad {
    QString folder;
    std::unique_ptr<LocalStore> store;
    // Read in this order on the store's thread: the largest values first, so
    // that their decoding, the longest, starts while the rest is read.
    QCoro::Task<std::optional<JsonObject>> embeddings;
    QCoro::Task<std::optional<ListeningHistory>> events;
    QCoro::Task<std::optional<QList<Track>>> tracks;
    QCoro::Task<std::optional<QList<Mix>>> mixes;
    QCoro::Task<std::optional<JsonObject>> stats;
    QCoro::Task<std::optional<QSet<QString>>> hidden;
    QCoro::Task<std::optional<double>> discovery;
    // The ranking of what the reads found, made on a worker as soon as they
    // are all in, while the window still builds and the keyring answers.
    QCoro::Task<QFuture<std::shared_ptr<const RankingInputs>>> ranking;
};

QCoro::Task<> AppController::initialize() {
    std::exception_ptr failure;
    std::unique_ptr<StoreLoad> early;
    try {
        server = m_platform.preferences->value(prefkeys::server).value_or(QString());
        username = m_platform.preferences->value(prefkeys::username).value_or(defaultUsername());
        // The library of the account signed in last starts loading on the
        // store's thread while the keyring looks for the token; it is used
        // only if the token is there, and a store that does not exist yet is
        // not created for it.
        if (!server.isEmpty()) {
            const QString folder = accountFolder(false);
            if (QFileInfo::exists(QDir(folder).filePath(QLatin1String(LocalStore::fileName))))
                early = beginLoad(folder);
        }
        // Without a saved server there is no account to sign in to, and the
        // keyring is not asked (a desktop without one starts quietly).
        if (!server.isEmpty())
            token = (co_await secureStorage->read(kTokenKey)).value_or(QString());
    } catch (...) {
        // Without readable preferences or a reachable keyring the player still
        // starts, in demo mode, and says why.
        failure = std::current_exception();
        token.clear();
    }
    demo = server.isEmpty() || token.isEmpty();
    try {
        if (early && !demo && early->folder == accountFolder()) {
            co_await _loadStore(std::move(early));
        } else {
            if (early)
                co_await dropLoad(std::move(early));
            co_await _openStore();
        }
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
    if (std::exchange(playWhenReady, false))
        detach(togglePlay(), "playing as asked before start-up ended");
}

QString AppController::accountFolder() const {
    return accountFolder(demo);
}

QString AppController::accountFolder(bool demoMode) const {
    return accountFolder(demoMode, server, username);
}

QString AppController::accountFolder(bool demoMode, const QString& serverBase,
                                     const QString& name) const {
    QString account = QStringLiteral("demo");
    if (!demoMode) {
        const QByteArray digest = QCryptographicHash::hash((serverBase + u'|' + name).toUtf8(),
                                                           QCryptographicHash::Sha256);
        account = QString::fromLatin1(digest.toHex().left(24));
    }
    return QDir(m_platform.supportDir).filePath(QStringLiteral("tavune/") + account);
}

// Opens the store of `folder` and posts every read at once: they run in this
// order on the store's thread, each decoded there, while the caller goes on.
std::unique_ptr<AppController::StoreLoad> AppController::beginLoad(const QString& folder) {
    std::unique_ptr<LocalStore> opened = LocalStore::open(folder);
    LocalStore& s = *opened;
    // What the reads decode, kept for the early ranking as well. The large
    // values are parsed and decoded on the store's background workers, in
    // parallel with one another and with the window being built; the small
    // ones on the store's thread.
    auto found = std::make_shared<RankingInputs>();
    found->discovery = 0.45;
    // Released once for each decoding on a worker when the last copy of it is
    // gone: after it ran, failed, or was dropped unused (its value missing,
    // the read failed, the store closed first).
    auto decoded = std::make_shared<QSemaphore>();
    // How many there are: counted as they are made, below.
    int aside = 0;
    class Release {
    public:
        explicit Release(std::shared_ptr<QSemaphore> semaphore)
            : m_semaphore(std::move(semaphore)) {}
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release() { m_semaphore->release(); }

    private:
        std::shared_ptr<QSemaphore> m_semaphore;
    };
    const auto keep = [found](auto decode, auto field) {
        return [found, decode, field](const auto& value) {
            auto decoded = decode(value);
            (*found).*field = decoded;
            return decoded;
        };
    };
    const auto keepAside = [keep, decoded, &aside](auto decode, auto field) {
        ++aside;
        return [done = std::make_shared<const Release>(decoded),
                kept = keep(decode, field)](const auto& value) { return kept(value); };
    };
    return std::unique_ptr<StoreLoad>(new StoreLoad{
        folder,
        std::move(opened),
        s.readDecodedAside(QStringLiteral("embeddings"),
                           keepAside(stored(objectFrom(QStringLiteral("embeddings"))),
                                     &RankingInputs::embeddings)),
        s.readParsedAside(QStringLiteral("events"),
                          keepAside(stored(historyFrom), &RankingInputs::events)),
        s.readDecodedAside(QStringLiteral("tracks"),
                           keepAside(stored(tracksFrom), &RankingInputs::tracks)),
        s.readDecoded(QStringLiteral("mixes"), stored(mixesFrom)),
        s.readDecoded(QStringLiteral("stats"), stored(objectFrom(QStringLiteral("stats")))),
        s.readDecoded(QStringLiteral("hidden"), keep(stored(hiddenFrom), &RankingInputs::hidden)),
        s.readDecoded(QStringLiteral("discovery"),
                      keep(stored(discoveryFrom), &RankingInputs::discovery)),
        // Queued on the same workers after the decodings, so they have all
        // started when it waits for them, however few the workers are.
        // (Made last: the members of a braced list are made in order, so
        // every decoding aside is counted by now.)
        s.after([found, decoded, aside] {
            return LocalStore::runInBackground([found, decoded, aside] {
                decoded->acquire(aside);
                return rank(found);
            });
        }),
    });
}

// Takes the store and applies each read as it is awaited, so a bad value
// stops the loading at its key and keeps what came before.
QCoro::Task<> AppController::finishLoad(std::unique_ptr<StoreLoad> load) {
    store = std::move(load->store);
    dataDir = load->folder;
    removePartialDownloads(*dataDir);
    // The ranking starts after every read and waits for every decoding, so
    // once it is done, no part of the load is left running on the store's
    // thread or its workers when a damaged value below ends the load early.
    QFuture<std::shared_ptr<const RankingInputs>> early = co_await load->ranking;
    std::shared_ptr<const RankingInputs> ranked = co_await early;
    std::optional<QList<Track>> loadedTracks = co_await load->tracks;
    tracks = loadedTracks ? std::move(*loadedTracks) : QList<Track>();
    indexTracks();
    std::optional<QList<Mix>> loadedMixes = co_await load->mixes;
    mixes = loadedMixes ? std::move(*loadedMixes) : QList<Mix>();
    std::optional<JsonObject> loadedStats = co_await load->stats;
    stats = loadedStats ? std::move(*loadedStats) : JsonObject();
    std::optional<ListeningHistory> loadedEvents = co_await load->events;
    events = loadedEvents ? std::move(*loadedEvents) : ListeningHistory();
    std::optional<JsonObject> loadedEmbeddings = co_await load->embeddings;
    embeddings = loadedEmbeddings ? std::move(*loadedEmbeddings) : JsonObject();
    std::optional<QSet<QString>> loadedHidden = co_await load->hidden;
    hidden = loadedHidden ? std::move(*loadedHidden) : QSet<QString>();
    const std::optional<double> storedDiscovery = co_await load->discovery;
    discovery = storedDiscovery.value_or(0.45);
    // The ranking made while the reads came in is the one over these very
    // values, unless a damaged one stopped it; then it runs again here, and
    // fails as it should.
    if (ranked && ranked->sameAs(*this))
        lastRanking = std::move(ranked);
    try {
        QCoro::Task<> ranking = _localSuggestionsAside();
        co_await ranking;
    } catch (const RecordError& e) {
        // The values ranked (fingerprints of the wrong shape, say) are the
        // cached ones: a failure of the store's content, not of an answer.
        throw StoreError(std::string("a cached value cannot be ranked: ") + e.what());
    }
    // Walking the heaps blocks allocations while it runs, which must not
    // hold up the start.
    releaseFreedMemorySoon(std::chrono::seconds(3));
}

// A load that is not wanted after all: its reads are let finish, whatever
// they find, before its store closes.
QCoro::Task<> AppController::dropLoad(std::unique_ptr<StoreLoad> load) {
    const auto settle = [](auto& read) -> QCoro::Task<> {
        try {
            co_await read;
        } catch (...) {
            // Nothing of it is used.
        }
    };
    co_await settle(load->tracks);
    co_await settle(load->mixes);
    co_await settle(load->stats);
    co_await settle(load->events);
    co_await settle(load->embeddings);
    co_await settle(load->hidden);
    co_await settle(load->discovery);
    co_await settle(load->ranking);
    co_await load->store->close();
}

QCoro::Task<> AppController::_openStore() {
    // The store in use stays open when the next one's folder cannot be made.
    const QString folder = accountFolder();
    if (!QDir().mkpath(folder))
        throw PlatformError("cannot create the folder " + folder.toStdString());
    if (store) {
        co_await store->close();
        store.reset();
    }
    dataDir = folder;
    co_await _loadStore(beginLoad(folder));
}

QCoro::Task<> AppController::_loadStore(std::unique_ptr<StoreLoad> load) {
    const QString folder = load->folder;
    std::optional<StoreError> unusable;
    try {
        co_await finishLoad(std::move(load));
        // The load reads every cached value; the queue is read here as well,
        // so that damage among its pages is found now and not by every
        // synchronisation after.
        QCoro::Task<QList<PendingAction>> queue = store->pending();
        co_await queue;
        QCoro::Task<std::optional<Json>> reading =
            store->read(QString::fromLatin1(LocalStore::refusedKey));
        const std::optional<Json> refused = co_await reading;
        refusedActions = refused && refused->isArray() ? int(refused->toArray().size()) : 0;
        QCoro::Task<std::optional<Json>> readingPlayback =
            store->read(QString::fromLatin1(LocalStore::playbackKey));
        const std::optional<Json> playback = co_await readingPlayback;
        if (playback)
            restorePlayback(*playback);
    } catch (const StoreError& e) {
        if (!e.unusableFile())
            throw;
        unusable = e;
    }
    if (!unusable)
        co_return;
    // A damaged file stays damaged, and one of a newer player stays
    // unreadable: failing on it at every start would keep the account
    // offline for good. It is kept beside, for whoever wants to look.
    qCWarning(lcController).nospace()
        << "the store of " << folder << " cannot be used, setting it aside: " << unusable->what();
    if (store) {
        co_await store->close();
        store.reset();
    }
    const QString aside = LocalStore::setAside(folder, now());
    std::unique_ptr<StoreLoad> fresh = beginLoad(folder);
    QCoro::Task<qsizetype> salvaging = fresh->store->salvagePending(aside);
    const qsizetype kept = co_await salvaging;
    qCInfo(lcController).nospace()
        << "set aside as " << aside << "; " << kept << " queued actions kept from it";
    co_await finishLoad(std::move(fresh));
    refusedActions = 0;
    notice(tr(kStoreSetAside));
}

QCoro::Task<> AppController::_seedDemo() {
    if (!tracks.isEmpty())
        co_return;
    const QDir assets(m_platform.assetDir);
    const QDir folder(*dataDir);
    for (int i = 0; i < 6; ++i) {
        const QString from = assets.filePath(QStringLiteral("assets/audio/demo_%1.wav").arg(i));
        const QString to = folder.filePath(QStringLiteral("demo_%1.wav").arg(i));
        // (Named first: see async/tasks.h.)
        QFuture<qint64> placing = QtConcurrent::run(placeAsset, from, to);
        const qint64 bytes = co_await placing;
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
    indexTracks();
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
