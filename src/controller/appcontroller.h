#pragma once

#include "audio/tavuneaudio.h"
#include "controller/listmodels.h"
#include "models/history.h"
#include "models/json.h"
#include "models/records.h"
#include "net/httpclient.h"
#include "net/routes.h"
#include "platform/platform.h"
#include "store/localstore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QJSValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QQmlEngine;
class QJSEngine;

// The one object that owns the application's state. Screens read its fields
// and call its operations; every change ends in notify(), which tells each
// property's listeners when that property's value is another.
//
// Operations are coroutines on the UI thread, written in the order of their
// steps; the flags (busy, refreshing, syncing, switchingAccount) and the
// serial numbers keep overlapping operations apart.
class AppController : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString server MEMBER server NOTIFY serverChanged)
    Q_PROPERTY(QString username MEMBER username NOTIFY usernameChanged)
    Q_PROPERTY(QString query MEMBER query NOTIFY queryChanged)
    Q_PROPERTY(QString message MEMBER message NOTIFY messageChanged)
    Q_PROPERTY(bool demo MEMBER demo NOTIFY demoChanged)
    Q_PROPERTY(bool online MEMBER online NOTIFY onlineChanged)
    Q_PROPERTY(bool sessionExpired MEMBER sessionExpired NOTIFY sessionExpiredChanged)
    Q_PROPERTY(bool busy MEMBER busy NOTIFY busyChanged)
    Q_PROPERTY(bool ready MEMBER ready NOTIFY readyChanged)
    Q_PROPERTY(bool isAdmin MEMBER isAdmin NOTIFY isAdminChanged)
    Q_PROPERTY(bool playing MEMBER playing NOTIFY playingChanged)
    Q_PROPERTY(bool buffering MEMBER buffering NOTIFY bufferingChanged)
    Q_PROPERTY(bool shuffle MEMBER shuffle NOTIFY shuffleChanged)
    Q_PROPERTY(bool syncing MEMBER syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool gameActive MEMBER gameActive NOTIFY gameActiveChanged)
    Q_PROPERTY(RepeatMode repeatMode MEMBER repeatMode NOTIFY repeatModeChanged)
    Q_PROPERTY(double position MEMBER position NOTIFY positionChanged)
    Q_PROPERTY(double duration MEMBER duration NOTIFY durationChanged)
    Q_PROPERTY(double volume MEMBER volume NOTIFY volumeChanged)
    Q_PROPERTY(double speed MEMBER speed NOTIFY speedChanged)
    Q_PROPERTY(double discovery MEMBER discovery NOTIFY discoveryChanged)
    Q_PROPERTY(QString eqPreset MEMBER eqPreset NOTIFY eqPresetChanged)
    Q_PROPERTY(bool gapless MEMBER gapless NOTIFY gaplessChanged)
    Q_PROPERTY(MpvPlayer::Levelling levelling MEMBER levelling NOTIFY levellingChanged)
    Q_PROPERTY(bool refreshing MEMBER refreshing NOTIFY refreshingChanged)
    // Desktop behaviour, kept in the preferences rather than in an account.
    Q_PROPERTY(bool trackNotifications READ trackNotifications WRITE setTrackNotifications NOTIFY
                   trackNotificationsChanged)
    Q_PROPERTY(bool keepPlayingAfterClose READ keepPlayingAfterClose WRITE setKeepPlayingAfterClose
                   NOTIFY keepPlayingAfterCloseChanged)
    // "ru" or "en", the interface's language for the whole program.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool switchingAccount MEMBER switchingAccount NOTIFY switchingAccountChanged)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY trackCountChanged)
    // ---- QML access: lists as models, and values QML cannot read from the fields
    Q_PROPERTY(TrackListModel* visibleTracks READ visibleTracks CONSTANT)
    Q_PROPERTY(TrackListModel* likedTracks READ likedTracks CONSTANT)
    Q_PROPERTY(TrackListModel* downloadedTracks READ downloadedTracks CONSTANT)
    Q_PROPERTY(MixTrackListModel* mixTracks READ mixTracks CONSTANT)
    Q_PROPERTY(TrackListModel* queueTracks READ queueTracks CONSTANT)
    Q_PROPERTY(MixListModel* mixList READ mixList CONSTANT)
    Q_PROPERTY(SuggestionListModel* suggestionList READ suggestionList CONSTANT)
    Q_PROPERTY(ExternalTrackListModel* externalList READ externalList CONSTANT)
    Q_PROPERTY(QString artist READ artistName NOTIFY artistChanged)
    Q_PROPERTY(QVariant current READ currentTrack NOTIFY currentChanged)
    Q_PROPERTY(QString currentId READ currentId NOTIFY currentIdChanged)
    Q_PROPERTY(int downloadedCount READ downloadedCount NOTIFY downloadedCountChanged)
    Q_PROPERTY(TrackListModel* artistTrackList READ artistTrackList CONSTANT)
    Q_PROPERTY(QString artistSubtitle READ artistSubtitle NOTIFY artistSubtitleChanged)
    Q_PROPERTY(bool externalSearching MEMBER externalSearching NOTIFY externalSearchingChanged)
    Q_PROPERTY(QStringList externalNotes MEMBER externalNotes NOTIFY externalNotesChanged)
    Q_PROPERTY(QString resolvingUrl READ resolvingUrlText NOTIFY resolvingUrlChanged)
    Q_PROPERTY(QStringList importedUrlList READ importedUrlList NOTIFY importedUrlListChanged)
    // Track id -> fraction of its running download.
    Q_PROPERTY(QVariantMap downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    // "hh:mm" of the sleep timer's stop in local time, "" while no timer runs.
    Q_PROPERTY(QString sleepAtText READ sleepAtText NOTIFY sleepAtTextChanged)
    // Home, statistics and settings pages.
    Q_PROPERTY(QVariantMap statistics READ statistics NOTIFY statisticsChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(QString deviceStorageText READ deviceStorageText NOTIFY deviceStorageTextChanged)
    Q_PROPERTY(QString serverStorageText READ serverStorageText NOTIFY serverStorageTextChanged)
    Q_PROPERTY(
        double serverStorageFraction READ serverStorageFraction NOTIFY serverStorageFractionChanged)
    Q_PROPERTY(int fingerprintCount READ fingerprintCount NOTIFY fingerprintCountChanged)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY hiddenCountChanged)
    Q_PROPERTY(int refusedCount MEMBER refusedActions NOTIFY refusedCountChanged)
    Q_PROPERTY(QString exampleAddress READ exampleAddress CONSTANT)
    // "" unless the last library answer was as long as one answer can be.
    Q_PROPERTY(QString libraryLimitText READ libraryLimitText NOTIFY libraryLimitTextChanged)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    explicit AppController(TavuneAudio* audio, Platform platform = Platform::system(),
                           QObject* parent = nullptr);
    ~AppController() override;

    // What the end of a track leads to: the next entry, and at the end of
    // the queue a pause (Off) or its first entry again (All); or the same
    // track again (One). QML reads them as Controller.RepeatMode.One.
    enum class RepeatMode { Off, All, One };
    Q_ENUM(RepeatMode)

    // ---- State (every field of the controller, in one place)
    TavuneAudio* const audio;
    std::unique_ptr<HttpClient> http;
    std::shared_ptr<SecretStore> secureStorage;
    std::unique_ptr<LocalStore> store;
    std::optional<QString> dataDir;
    QString server;
    QString username = defaultUsername();
    QString token;
    QString query;
    QString message;
    bool demo = true;
    bool online = false;
    // The server refused the token (401) to the last refresh or sync: the
    // session ended there, and only a new sign-in brings the library back.
    // The next request it accepts clears it.
    bool sessionExpired = false;
    bool busy = false;
    bool ready = false;
    bool isAdmin = false;
    bool playing = false;
    bool buffering = false;
    bool shuffle = false;
    bool syncing = false;
    bool gameActive = false;
    RepeatMode repeatMode = RepeatMode::Off;
    double position = 0;
    double duration = 0;
    double volume = 0.75;
    double speed = 1.0;
    double discovery = 0.45;
    QString eqPreset = QStringLiteral("Выключен");
    // The track that follows waits in the engine, so the change has no gap.
    bool gapless = true;
    MpvPlayer::Levelling levelling = MpvPlayer::Levelling::Track;
    // The track handed to the engine to follow the current one, by the
    // source it was given as (see _handNext).
    QHash<QString, Track> handedNext;
    // Number of the latest hand-over; an earlier one still resolving its
    // stream gives way to it.
    int handSerial = 0;
    QList<Track> tracks;
    // Where each track of `tracks` is, by id: made again by indexTracks()
    // whenever `tracks` becomes another list. trackPosition() reads it.
    QHash<QString, qsizetype> trackIndex;
    QList<Mix> mixes;
    QList<Suggestion> suggestions;
    QList<Track> queue;
    // The tracks put to play next, the earliest first: under shuffle they
    // still come before the random pick. One leaves when it plays or leaves
    // the queue.
    QStringList upNext;
    std::optional<Track> current;
    std::optional<QString> artist;
    std::optional<QString> resolvingUrl;
    QList<ExternalTrack> externalResults;
    QStringList externalNotes;
    bool externalSearching = false;
    QTimer* searchTimer = nullptr;
    std::function<void()> searchCancel;
    int searchSerial = 0;
    // What the search looks in, lowered, one text per track of
    // `searchLibrary`; made again when the library is another list.
    QList<Track> searchLibrary;
    QStringList searchText;
    // The library whose texts a worker is making.
    QList<Track> searchPreparing;
    // The last search over `searchLibrary`: its lowered needle, the indices
    // of the tracks it found and those tracks. A needle that contains the
    // last one can only find some of them.
    QString searchNeedle;
    QList<qsizetype> searchHits;
    QList<Track> searchFound;
    QSet<QString> importedUrls;
    JsonObject stats;
    JsonObject storage;
    JsonObject embeddings;
    QMap<QString, double> downloads;
    QSet<QString> hidden;
    // The listening events by event id. Shared: every change makes a new
    // history, so a snapshot for a worker or the store is a copy of the
    // handle alone.
    ListeningHistory events;
    QList<QMetaObject::Connection> subscriptions;
    QTimer ticker;
    QTimer* sleepTimer = nullptr;
    QTimer* noticeTimer = nullptr;
    std::optional<QDateTime> sleepAt;
    std::optional<QDateTime> playedAt;
    std::optional<QString> eventId;
    // Events of the server's account not yet in its queue (their checkpoint
    // could not write), by event id.
    QMap<QString, Json> unqueuedEvents;
    // A failed checkpoint was told and none has worked since.
    bool checkpointFailed = false;
    // Play was asked for before start-up was done.
    bool playWhenReady = false;
    // Where the track brought back from the last run stopped: it is not
    // opened in the engine until play is asked for, and then starts here.
    std::optional<double> resumeAt;
    // Writes the queue and the sound settings a moment after they change.
    QTimer* playbackSaveTimer = nullptr;
    double listened = 0;
    int ticks = 0;
    int playSerial = 0;
    // Actions queued when a refresh began or while it runs. A sync may send
    // them while the refresh's answers are on their way, and those answers
    // may predate them, so the refresh keeps the local state of these tracks
    // and playlists even when the queue no longer holds them.
    QSet<QString> unsettledActions;
    QFuture<void> playChain;
    bool refreshing = false;
    bool switchingAccount = false;
    // Queued actions the server refused for good, set aside in the store so
    // they no longer hold up the ones behind them.
    int refusedActions = 0;
    // The last library answer held as many tracks as one answer can: the
    // server may have more. Told once per account in a run.
    bool libraryCapped = false;
    bool libraryCapTold = false;
    // Syncs that stopped at a failure so far: a refresh during which one
    // did is not online, whatever its own requests did.
    int failedSyncs = 0;
    // Advanced when the server, token and store change hands: a sync that
    // began under another stops before its next request.
    int accountSerial = 0;
    // Operations now waiting on the store (see StoreUse); a switch of
    // account closes the store only when none is left.
    int storeUsers = 0;

    static QString defaultUsername() { return QStringLiteral("Слушатель"); }

    // ---- Start-up and lifecycle
    QCoro::Task<> initialize();
    QCoro::Task<> _openStore();
    // The reads of one store, posted together as it opens; see beginLoad.
    struct StoreLoad;
    [[nodiscard]] static std::unique_ptr<StoreLoad> beginLoad(const QString& folder);
    QCoro::Task<> finishLoad(std::unique_ptr<StoreLoad> load);
    // finishLoad, except that a store file found unusable is set aside and
    // the account starts over from a fresh store.
    QCoro::Task<> _loadStore(std::unique_ptr<StoreLoad> load);
    static QCoro::Task<> dropLoad(std::unique_ptr<StoreLoad> load);
    QCoro::Task<> _seedDemo();
    QCoro::Task<> savePlayback();
    // The queue, the current track and where it is, and the sound settings
    // of the account, kept in its store so the next start comes back to them.
    [[nodiscard]] Json playbackState() const;
    // Takes back what playbackState() kept, paused; tracks the library no
    // longer holds are left out.
    void restorePlayback(const Json& saved);
    // Saves the playback state soon, once changes settle.
    void rememberPlayback();
    QCoro::Task<> _savePlaybackState();
    // Writes it whatever the moment, as long as a read store is open: what
    // an account switch keeps of the account it leaves.
    QCoro::Task<> _writePlaybackState();
    // Lets go of the player, the timers, the network and the store, then
    // waits (up to 5 s) for the operations still under way to end: they hold
    // this controller in their frames, and with the client closed their
    // requests fail at once. Whoever owns the controller awaits it before
    // destroying it.
    QCoro::Task<> dispose();
    // The last step before the program ends (window, media controls' Quit,
    // SIGTERM): the playing track's listening is stored and queued, and only
    // then does the store close.
    QCoro::Task<> finish();

    // The per-account folder that demo, server and username now describe.
    [[nodiscard]] QString accountFolder() const;
    [[nodiscard]] QString accountFolder(bool demoMode) const;
    [[nodiscard]] QString accountFolder(bool demoMode, const QString& serverBase,
                                        const QString& name) const;

    // ---- Notices
    Q_INVOKABLE void notice(const QString& text);
    [[nodiscard]] static QString explain(const std::exception_ptr& error);
    // What explain says of a 401: the server no longer takes the token.
    [[nodiscard]] static QString sessionEndedText();
    // notice(explain(error)) for the exception being handled.
    void noticeFailure();

    // ---- Server protocol
    // The request with the bearer header, when it goes to the server's origin.
    [[nodiscard]] HttpRequest authorized(HttpRequest request) const;
    // An audio stream of the server's, as the engine may open it.
    struct StreamSource {
        QString url;
        std::optional<HttpHeaders> headers;
    };
    // Follows the route's redirects here, where the token's rules hold, and
    // gives the engine the address they end at, with the token only when
    // that is still the server's origin.
    QCoro::Task<StreamSource> _streamSource(HttpRequest route);
    // Opens `source` in the engine as `track`; then, unless a later play
    // request came meanwhile, starts a listening event when `listening` and
    // gives the engine the listener's volume and speed.
    QCoro::Task<> _openAndPlay(StreamSource source, Track track, QString album, int serial,
                               bool listening, double startAt = 0);

    // ---- Library refresh and offline sync
    QCoro::Task<> refresh(bool force = false);
    // The server's playlists with their tracks, each playlist's read in turn.
    QCoro::Task<QList<Mix>> _serverMixes(HttpResponse playlists);
    QCoro::Task<> sync();
    QCoro::Task<> _checkpoint(bool skipped = false);
    // The checkpoint of a track being left, paused or replaced: a failure is
    // told once and never stops the change.
    QCoro::Task<> _checkpointBeforeMoving(bool skipped = false);
    QCoro::Task<> _persistTracks();
    // Drops the refused actions set aside by sync.
    QCoro::Task<> forgetRefused();

    // ---- Library editing
    QCoro::Task<> toggleLike(Track track);
    QCoro::Task<> hideTrack(Track track);
    QCoro::Task<> resetHidden();
    QCoro::Task<> editTrack(Track track, QMap<QString, QString> fields);
    QCoro::Task<> createMix(QString name);
    QCoro::Task<> addToMix(Mix mix, Track track);
    QCoro::Task<> removeFromMix(Mix mix, Track track);

    // ---- Downloads and uploads
    QCoro::Task<> download(Track track);
    QCoro::Task<> removeDownload(Track track);
    [[nodiscard]] int downloadedCount() const;
    // Where an account's downloads live, apart from its store and demo files.
    [[nodiscard]] static QString downloadFolder(const QString& accountFolder);
    // What a download cut short by a crash left behind.
    static void removePartialDownloads(const QString& accountFolder);
    QCoro::Task<> uploadFiles();

    // ---- Playback
    // `startAt` seconds into the track (a track resumed from the last run).
    QCoro::Task<> playTrack(Track track, std::optional<QList<Track>> from = std::nullopt,
                            double startAt = 0);
    QCoro::Task<> _playTrackNow(Track track, std::optional<QList<Track>> from, int serial,
                                double startAt = 0);
    QCoro::Task<> next(bool ended = false);
    QCoro::Task<> previous();
    QCoro::Task<> seek(double seconds);
    QCoro::Task<> togglePlay();
    void toggleShuffle();
    void cycleRepeat();
    QCoro::Task<> setVolume(double v);
    QCoro::Task<> setSpeed(double rate);
    QCoro::Task<> setEq(QString name);
    void sleep(int minutes);
    QCoro::Task<> setGapless(bool on);
    QCoro::Task<> setLevelling(MpvPlayer::Levelling mode);
    // What follows the current track: what next(ended) would play, or none
    // where the queue ends (an empty queue included). Random under shuffle.
    [[nodiscard]] std::optional<Track> followingTrack(bool ended) const;
    // Hands the engine the track that follows the current one when it ends
    // by itself (none when gapless is off or the queue ends there), unless a
    // later play request or hand-over came meanwhile.
    QCoro::Task<> _handNext(int serial);
    // The engine went on by itself to the track handed to it: the change of
    // track that next(ended: true) would have made, without a new load;
    // nothing when a play request came, or ended, since the listening event
    // `leaving` was open.
    QCoro::Task<> _advanceTo(Track track, int serial, std::optional<QString> leaving);
    // _handNext after a setting that decides what follows.
    void handNextAgain();
    // ---- Editing the queue. An entry is a track once: putting a track the
    // queue holds somewhere moves it there. The playing track keeps its place.
    // After the playing track (at the start when none plays).
    void playNext(const Track& track);
    // At the end.
    void addToQueue(const Track& track);
    // Entry `row`, unless it is the playing track.
    void removeFromQueue(qsizetype row);
    // Entry `from` to row `to`, the rows between shifting by one.
    void moveInQueue(qsizetype from, qsizetype to);
    // Every entry but the playing track.
    void clearQueue();
    // What follows an edit: the views, the saved state and the engine's next source.
    void queueEdited();
    // Preset name → libmpv "af" value, in the order the sound sheet shows them.
    static const QList<std::pair<QString, QString>>& eqPresets();

    // ---- Sign-in and accounts
    enum class AddressProblem { Malformed, NeedsHttps };
    // The example shown wherever a server address is asked for.
    static const QString exampleServer;
    // A typed server address as the base of every request, or why it is refused.
    static std::variant<QString, AddressProblem> serverAddress(const QString& text);
    QCoro::Task<bool> login(QString address, QString name, QString password, bool registering);
    QCoro::Task<> logout();
    QCoro::Task<> createAccount(QString login, QString password);

    // ---- Search and discovery
    void search(const QString& text);
    // The library as the query narrows it. Keeps what the next keystroke
    // starts from: the search texts and the last search's hits.
    [[nodiscard]] QList<Track> visible();
    // Starts making the search texts of the library on a worker, unless
    // they are made or being made.
    void prepareSearch();
    QCoro::Task<> searchExternal();
    QCoro::Task<> importExternal(ExternalTrack ext);
    QCoro::Task<> playExternal(ExternalTrack ext);
    void previewDiscovery(double value);
    QCoro::Task<> setDiscovery(double value);
    // The library's record of the track, or the track itself when the library has none.
    [[nodiscard]] Track latest(const Track& track) const;
    // The place in `tracks` of the track with that id; -1 when there is none.
    [[nodiscard]] qsizetype trackPosition(const QString& id) const;
    // The library's track with that id; null when there is none.
    [[nodiscard]] const Track* trackById(const QString& id) const;
    // Makes `trackIndex` for `tracks` as it is now.
    void indexTracks();
    QCoro::Task<> recommend();
    [[nodiscard]] static QString artistKey(const QString& name);
    [[nodiscard]] QList<Track> artistTracks(const QString& name) const;
    void openArtist(const QString& name);
    void closeArtist();

    // ---- Insights
    void _localSuggestions();
    // The same ranking on a worker thread, for actions the user waits on;
    // applied unless a newer one was started meanwhile.
    QCoro::Task<> _localSuggestionsAside();
    int suggestionSerial = 0;
    // What the last ranking made aside was made of, and its result: the
    // same library, history, embeddings, hidden tracks and balance rank the
    // same, so they are not ranked twice.
    struct RankingInputs {
        QList<Track> tracks;
        ListeningHistory events;
        JsonObject embeddings;
        QSet<QString> hidden;
        double discovery = 0;
        QList<Suggestion> result;

        // The library is compared by identity: it is shared with the copy
        // kept here, so any change to it since has detached it.
        [[nodiscard]] bool sameAs(const AppController& c) const;
    };
    std::shared_ptr<const RankingInputs> lastRanking;
    // Ranks `inputs` on the calling thread into its result; null when a
    // damaged value stops the ranking.
    static std::shared_ptr<const RankingInputs> rank(std::shared_ptr<RankingInputs> inputs);
    void _localStats();
    // The same statistics made on a worker thread from `history`, a snapshot
    // of the listening events; applied unless newer ones were started since.
    QCoro::Task<> _localStatsAside(ListeningHistory history);
    int statsSerial = 0;

    [[nodiscard]] int trackCount() const { return int(tracks.size()); }

    // The ticker's work, run once a second.
    void tick();

    // ---- QML access
    // The wrappers start an operation and return at once. What the user
    // started reports its failure as a notice; background work fails silently.
    Q_INVOKABLE void runSearch(const QString& text) { search(text); }
    Q_INVOKABLE void runCloseArtist() { closeArtist(); }
    Q_INVOKABLE void startRefresh();
    // The refresh the window makes when it becomes active: the person did
    // not ask for it, so it tells nothing, an ended session included.
    Q_INVOKABLE void startBackgroundRefresh();
    Q_INVOKABLE void startSavePlayback();
    Q_INVOKABLE void startTogglePlay();
    Q_INVOKABLE void startNext();
    Q_INVOKABLE void startPrevious();
    // Plays row `row` of a track list model with the whole list as the queue.
    Q_INVOKABLE void startPlayFrom(TrackListModel* list, int row);
    // The actions on one track of a list, named by its id; a track the list
    // no longer holds is looked up in the library, and one neither holds
    // (nor a mix no longer there) is left alone.
    Q_INVOKABLE void startToggleLike(TrackListModel* list, const QString& trackId);
    Q_INVOKABLE void startDownload(TrackListModel* list, const QString& trackId);
    Q_INVOKABLE void startRemoveDownload(TrackListModel* list, const QString& trackId);
    Q_INVOKABLE void startHide(TrackListModel* list, const QString& trackId);
    Q_INVOKABLE void startAddToMix(TrackListModel* list, const QString& trackId,
                                   const QString& mixId);
    Q_INVOKABLE void startRemoveFromMix(TrackListModel* list, const QString& trackId,
                                        const QString& mixId);
    // What the information dialog says about a track of a list.
    Q_INVOKABLE QString informationText(TrackListModel* list, const QString& trackId) const;
    [[nodiscard]] static QString information(const Track& track);
    // `fields` holds "title", "artist", "album" and "genre".
    Q_INVOKABLE void startEditTrack(TrackListModel* list, const QString& trackId,
                                    const QVariantMap& fields);
    Q_INVOKABLE void startCreateMix(const QString& name);
    Q_INVOKABLE void startUploadFiles();
    Q_INVOKABLE void runOpenArtist(const QString& name) { openArtist(name); }
    Q_INVOKABLE void startSearchExternal();
    // External hits are named by their page address.
    Q_INVOKABLE void startPlayExternal(const QString& url);
    Q_INVOKABLE void startImportExternal(const QString& url);
    Q_INVOKABLE void runPlayNext(TrackListModel* list, const QString& trackId);
    Q_INVOKABLE void runAddToQueue(TrackListModel* list, const QString& trackId);
    Q_INVOKABLE void runRemoveFromQueue(int row) { removeFromQueue(row); }
    Q_INVOKABLE void runMoveInQueue(int from, int to) { moveInQueue(from, to); }
    Q_INVOKABLE void runClearQueue() { clearQueue(); }
    Q_INVOKABLE void startSeek(double seconds);
    Q_INVOKABLE void runToggleShuffle() { toggleShuffle(); }
    Q_INVOKABLE void runCycleRepeat() { cycleRepeat(); }
    Q_INVOKABLE void startSetVolume(double v);
    Q_INVOKABLE void startSetSpeed(double rate);
    Q_INVOKABLE void startSetEq(const QString& name);
    Q_INVOKABLE void runSleep(int minutes) { sleep(minutes); }
    Q_INVOKABLE void startSetGapless(bool on);
    Q_INVOKABLE void startSetLevelling(int mode);
    // A desktop notification at each track change while the window is not
    // the active one (on unless turned off).
    [[nodiscard]] bool trackNotifications() const;
    void setTrackNotifications(bool on);
    // Closing the window while music plays hides it and the music goes on
    // (off unless turned on).
    [[nodiscard]] bool keepPlayingAfterClose() const;
    void setKeepPlayingAfterClose(bool on);
    // Switches every text at once and keeps the choice for the next runs.
    [[nodiscard]] QString language() const;
    void setLanguage(const QString& code);
    Q_INVOKABLE QStringList eqPresetNames() const;
    Q_INVOKABLE QString clockText(double seconds) const;

    [[nodiscard]] TrackListModel* visibleTracks() { return &qmlModels.visibleTracks; }
    [[nodiscard]] TrackListModel* likedTracks() { return &qmlModels.likedTracks; }
    [[nodiscard]] TrackListModel* downloadedTracks() { return &qmlModels.downloadedTracks; }
    [[nodiscard]] MixTrackListModel* mixTracks() { return &qmlModels.mixTracks; }
    [[nodiscard]] TrackListModel* queueTracks() { return &qmlModels.queueTracks; }
    [[nodiscard]] MixListModel* mixList() { return &qmlModels.mixList; }
    [[nodiscard]] SuggestionListModel* suggestionList() { return &qmlModels.suggestionList; }
    [[nodiscard]] ExternalTrackListModel* externalList() { return &qmlModels.externalList; }
    // The open artist's name, "" while no artist page is open.
    [[nodiscard]] QString artistName() const { return artist.value_or(QString()); }
    // The current track's roles by name, or undefined for QML when none.
    [[nodiscard]] QVariant currentTrack() const;
    // Cheap enough for every row to compare with, at every change.
    [[nodiscard]] QString currentId() const { return current ? current->id() : QString(); }
    [[nodiscard]] TrackListModel* artistTrackList() { return &qmlModels.artistTracks; }
    [[nodiscard]] QString artistSubtitle() const;
    [[nodiscard]] QString resolvingUrlText() const { return resolvingUrl.value_or(QString()); }
    [[nodiscard]] QStringList importedUrlList() const { return importedUrls.values(); }
    [[nodiscard]] QVariantMap downloadProgress() const;
    [[nodiscard]] QString sleepAtText() const;

    // Home page: the hero button's wave (the first suggestion with all of
    // them as the queue, else the first library track with an empty queue,
    // else an upload), one suggestion with all of them as the queue, and
    // the discovery slider while dragged and when released.
    Q_INVOKABLE void startMyWave();
    Q_INVOKABLE void startPlaySuggestion(int row);
    Q_INVOKABLE void runPreviewDiscovery(double value) { previewDiscovery(value); }
    Q_INVOKABLE void startSetDiscovery(double value);
    // Settings page. `done` is called with whether the sign-in succeeded.
    Q_INVOKABLE void startLogin(const QString& address, const QString& name,
                                const QString& password, bool registering, const QJSValue& done);
    Q_INVOKABLE void startLogout();
    Q_INVOKABLE void startCreateAccount(const QString& login, const QString& password);
    Q_INVOKABLE void startResetHidden();
    Q_INVOKABLE void startForgetRefused();
    // The statistics page's figures, from `stats` and the library:
    // "hours", "plays", "uniqueTracks", "liked"; "days", the last seven UTC
    // days oldest first, each with "key", "label", "minutes", "height" and
    // "today"; "artists", each with "artist" and "minutes".
    [[nodiscard]] QVariantMap statistics() const;
    [[nodiscard]] bool downloading() const { return !downloads.isEmpty(); }
    [[nodiscard]] QString deviceStorageText() const;
    // "" until the server has reported its storage.
    [[nodiscard]] QString serverStorageText() const;
    // Used over limit, within 0 … 1; a limit of 0 reads as full once anything is stored.
    [[nodiscard]] double serverStorageFraction() const;
    [[nodiscard]] int fingerprintCount() const { return int(embeddings.size()); }
    [[nodiscard]] int hiddenCount() const { return int(hidden.size()); }
    [[nodiscard]] static QString exampleAddress() { return exampleServer; }
    [[nodiscard]] QString libraryLimitText() const;
    // The program's version, as the build names it.
    [[nodiscard]] static QString version();

    // Follows the list signals, so it is declared after every field it reads.
    ListModels qmlModels{this};
    // ---- end of QML access

    // Announces what the last operation changed: the signal of each property
    // (and list) whose value is not the one last announced, lists before the
    // properties so that the models are up to date when bindings read them.
    // Operations call it after changing fields, and so may anyone who set a
    // field by hand.
    void notify();
    // The game sets it while it runs: the player bar and the media controls
    // hide what plays, and the queue stays closed.
    void setGameActive(bool active);

Q_SIGNALS:
    void serverChanged();
    void usernameChanged();
    void queryChanged();
    void messageChanged();
    void demoChanged();
    void onlineChanged();
    void sessionExpiredChanged();
    void busyChanged();
    void readyChanged();
    void isAdminChanged();
    void playingChanged();
    void bufferingChanged();
    void shuffleChanged();
    void syncingChanged();
    void gameActiveChanged();
    void repeatModeChanged();
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void speedChanged();
    void discoveryChanged();
    void eqPresetChanged();
    void gaplessChanged();
    void levellingChanged();
    void trackNotificationsChanged();
    void keepPlayingAfterCloseChanged();
    // After the switch of the translations: the windows retranslate.
    void languageChanged();
    void refreshingChanged();
    void switchingAccountChanged();
    void trackCountChanged();
    void artistChanged();
    void currentChanged();
    void currentIdChanged();
    void downloadedCountChanged();
    void artistSubtitleChanged();
    void externalSearchingChanged();
    void externalNotesChanged();
    void resolvingUrlChanged();
    void importedUrlListChanged();
    void downloadProgressChanged();
    void sleepAtTextChanged();
    void statisticsChanged();
    void downloadingChanged();
    void deviceStorageTextChanged();
    void serverStorageTextChanged();
    void serverStorageFractionChanged();
    void fingerprintCountChanged();
    void hiddenCountChanged();
    void refusedCountChanged();
    void libraryLimitTextChanged();
    // The lists the models show: another list than the one last announced.
    void tracksChanged();
    void mixesChanged();
    void queueChanged();
    void suggestionsChanged();
    void externalResultsChanged();
    // storeUsers came down to 0.
    void storeReleased();

private:
    // Held by an operation while it uses the store and the account it
    // began under.
    class StoreUse {
    public:
        explicit StoreUse(AppController& c)
            : m_c(c) {
            ++m_c.storeUsers;
        }
        ~StoreUse() {
            if (--m_c.storeUsers == 0)
                Q_EMIT m_c.storeReleased();
        }
        StoreUse(const StoreUse&) = delete;
        StoreUse& operator=(const StoreUse&) = delete;

    private:
        AppController& m_c;
    };
    // Returns once no operation uses the store.
    QCoro::Task<> _storeReleased();
    // What the sign-in takes, and gives back when it cannot finish.
    struct Identity {
        QString server;
        QString username;
        QString token;
        bool isAdmin = false;
        bool demo = true;
    };
    [[nodiscard]] Identity identity() const;
    void takeIdentity(const Identity& next);
    // Saves the identity for the next start: the token in the keyring, the
    // server and user name in the preferences.
    QCoro::Task<> persistIdentity(Identity next);
    // Hands the store and everything loaded from it to the account that
    // `next` names: the old account's operations end first, playback stops.
    QCoro::Task<> switchTo(Identity next);
    bool accountSwitchAllowed();
    // Runs the step after every play request before it; the chain goes on
    // whether the step fails or not.
    QCoro::Task<> onPlayChain(std::function<QCoro::Task<>()> step);
    void replaceTrack(const Track& next);
    [[nodiscard]] Mix latestMix(const Mix& mix) const;
    void replaceMix(const Mix& next);
    QCoro::Task<> saveHidden();
    QCoro::Task<> saveMixes();
    // The parts of one edit of the library, stored together by _saveEdit:
    // the saved values and the actions queued for the server.
    void saveHidden(LocalStore::Edit& edit) const;
    void saveMixes(LocalStore::Edit& edit) const;
    void _persistTracks(LocalStore::Edit& edit) const;
    void _unsettle(const routes::QueuedAction& action);
    void queueAction(LocalStore::Edit& edit, const routes::QueuedAction& action);
    QCoro::Task<> _saveEdit(LocalStore::Edit edit);
    QCoro::Task<> uploadOne(const QString& path);
    QCoro::Task<> _playExternalNow(const ExternalTrack& ext, const HttpResponse& answer,
                                   int serial);
    [[nodiscard]] QDateTime now() const {
        return m_platform.now ? m_platform.now() : QDateTime::currentDateTime();
    }
    void subscribeToPlayer();
    static QStringList searchTexts(const QList<Track>& library);
    QCoro::Task<> makeSearchTexts(QList<Track> library);
    void useStats(JsonObject result);
    void useSearchTexts(const QList<Track>& library, QStringList texts);

    Platform m_platform;
    // What dispose() does before it waits; once.
    void close();
    [[nodiscard]] bool operationsRunning() const;

    bool m_disposed = false;
    bool m_settled = false;
    // finish() has stored the playback state and closed the store.
    bool m_finished = false;

    // One announced value: `changed` compares the value (or, for what is
    // costly to make, the identity of its inputs) with the one last
    // announced, and keeps it when it differs.
    struct Announced {
        std::function<bool()> changed;
        void (AppController::*signal)();
    };
    [[nodiscard]] std::vector<Announced> announcements();
    // Last, so that it starts from every field's first value.
    std::vector<Announced> m_announced = announcements();
};

// Hands QML the controller that main created. QML reaches it as the
// singleton Tavune.Core/Controller; without a bound controller the lookup
// fails with "Override controller at startup".
namespace controllerProvider {
void bind(AppController* controller);
void unbind();
[[nodiscard]] AppController* bound();
// Registers the singleton type with QML; call once before loading QML.
void registerTypes();
} // namespace controllerProvider
