/*
 * Gives the window plain calls and readable values over the controller's coroutines. Most
 * operations a user starts look up their track, mix or search hit by id, address or row at the
 * moment of the call, do nothing when it is gone, and hand the resulting task to reported(), which
 * turns a failure into a notice. The page texts and maps are computed afresh from the controller's
 * fields at each read, so a binding sees a change only after the matching signal. Preferences are
 * read and written through two helpers that log a storage error and do not throw it.
 */
#include "async/tasks.h"
#include "controller/appcontroller.h"
#include "models/helpers.h"
#include "platform/language.h"

#include <QHash>
#include <QJSEngine>
#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace {

// An operation the user started: its failure becomes the notice, as with
// every operation a user starts.
QCoro::Task<> reported(AppController* controller, QCoro::Task<> task) {
    // Lives in the coroutine's frame, so it is held across the await until the task has ended and
    // its failure, if there was one, has been noted. The controller is kept as a bare pointer and
    // must live as long.
    const RunningTask running;
    try {
        co_await std::move(task);
    } catch (...) {
        // No exception is passed along, so this call has to stay inside the handler, where the
        // current exception can still be fetched.
        controller->noticeFailure();
    }
}

// A refresh the window asked for. Refreshes say nothing of their failures,
// but a session the server has ended is something only the person can mend
// (by signing in again), so they are told, as any operation of theirs would.
QCoro::Task<> refreshAsked(AppController* controller) {
    co_await controller->refresh();
    // The flag is read after the await, so it tells how this refresh left the session and not how
    // it stood when the window asked.
    if (controller->sessionExpired)
        controller->notice(AppController::sessionEndedText());
}

} // namespace

void AppController::startRefresh() {
    detach(refreshAsked(this), "refresh asked for by the window");
}

void AppController::startBackgroundRefresh() {
    detach(refresh(), "refresh as the window became active");
}

QString AppController::libraryLimitText() const {
    // An empty text means that the library is not known to be cut off. Otherwise the count given
    // to tr() replaces %n and also picks the plural form.
    if (!libraryCapped)
        return {};
    return tr("Показаны первые %n треков библиотеки: на сервере их может быть больше.", nullptr,
              int(routes::trackLimit));
}

QString AppController::version() {
    // QStringLiteral takes only a literal, so the macro has to expand to a quoted string.
    return QStringLiteral(TAVUNE_VERSION);
}

void AppController::startSavePlayback() {
    // Goes through detach() and not reported(), so no notice is raised from here when the saving
    // fails.
    detach(savePlayback(), "saving playback");
}

void AppController::startTogglePlay() {
    // A QCoro task starts at once, so togglePlay() runs to its first suspension before this call
    // returns. The task reported() returns is dropped on purpose: the coroutine runs on to its end
    // without it. The other wrappers below rely on the same.
    reported(this, togglePlay());
}

void AppController::startNext() {
    reported(this, next());
}

void AppController::startPrevious() {
    reported(this, previous());
}

void AppController::startPlayFrom(TrackListModel* list, int row) {
    if (!list || row < 0 || row >= list->count())
        return;
    // The whole list is taken as it stands now and goes along with the chosen track, so playback
    // has the rows around it too. The row was checked above, since from[row] has no answer for one
    // out of range.
    const QList<Track> from = list->tracks();
    reported(this, playTrack(from[row], from));
}

QVariant AppController::currentTrack() const {
    // With nothing current the variant is invalid, which QML sees as undefined. Otherwise it has
    // the same shape as the values a track list model makes, so the window can treat both alike.
    return current ? QVariant(TrackListModel::values(*current)) : QVariant();
}

namespace {

// The track of that id in the list, or in the library when the list has none.
std::optional<Track> trackIn(const AppController& c, const TrackListModel* list,
                             const QString& id) {
    // The list is asked first because it may show tracks the library lacks; a null list goes
    // straight to the library. The result is a copy, so it stays valid when the list or the
    // library changes while an operation is suspended.
    if (list)
        for (const Track& t : list->tracks())
            if (t.id() == id)
                return t;
    if (const Track* known = c.trackById(id))
        return *known;
    return std::nullopt;
}

std::optional<Mix> mixWith(const AppController& c, const QString& id) {
    for (const Mix& m : c.mixes)
        if (m.id() == id)
            return m;
    return std::nullopt;
}

// The track and the mix, when the mix is still there and so is the track.
std::optional<std::pair<Track, Mix>> trackAndMix(const AppController& c, const TrackListModel* list,
                                                 const QString& trackId, const QString& mixId) {
    const std::optional<Track> track = trackIn(c, list, trackId);
    const std::optional<Mix> mix = mixWith(c, mixId);
    // Both lookups must succeed. A menu may still offer a mix or a track that has been removed
    // since, and then the callers do nothing.
    if (!track || !mix)
        return std::nullopt;
    return std::pair(*track, *mix);
}

std::optional<ExternalTrack> hitAt(const AppController& c, const QString& url) {
    // Only the present results are searched, so an address from an earlier search finds nothing
    // once they were replaced. Of several hits with one address the first is taken.
    for (const ExternalTrack& e : c.externalResults)
        if (e.url() == url)
            return e;
    return std::nullopt;
}

} // namespace

void AppController::startToggleLike(TrackListModel* list, const QString& trackId) {
    if (const std::optional<Track> track = trackIn(*this, list, trackId))
        reported(this, toggleLike(*track));
}

void AppController::startDownload(TrackListModel* list, const QString& trackId) {
    if (const std::optional<Track> track = trackIn(*this, list, trackId))
        reported(this, download(*track));
}

void AppController::startRemoveDownload(TrackListModel* list, const QString& trackId) {
    if (const std::optional<Track> track = trackIn(*this, list, trackId))
        reported(this, removeDownload(*track));
}

void AppController::startHide(TrackListModel* list, const QString& trackId) {
    if (const std::optional<Track> track = trackIn(*this, list, trackId))
        reported(this, hideTrack(*track));
}

void AppController::runPlayNext(TrackListModel* list, const QString& trackId) {
    if (const std::optional<Track> track = trackIn(*this, list, trackId))
        playNext(*track);
}

void AppController::runAddToQueue(TrackListModel* list, const QString& trackId) {
    if (const std::optional<Track> track = trackIn(*this, list, trackId))
        addToQueue(*track);
}

void AppController::startAddToMix(TrackListModel* list, const QString& trackId,
                                  const QString& mixId) {
    // The pair holds the track first and the mix second, while addToMix() and removeFromMix() take
    // the mix first, hence the swapped order.
    if (const auto found = trackAndMix(*this, list, trackId, mixId))
        reported(this, addToMix(found->second, found->first));
}

void AppController::startRemoveFromMix(TrackListModel* list, const QString& trackId,
                                       const QString& mixId) {
    if (const auto found = trackAndMix(*this, list, trackId, mixId))
        reported(this, removeFromMix(found->second, found->first));
}

QString AppController::information(const Track& track) {
    QString rate;
    if (const std::optional<qint64> hz = track.sampleRate()) {
        // Shortest decimal form, with at least one decimal: 44.1, 48.0.
        rate = QString::number(double(*hz) / 1000, 'g', QLocale::FloatingPointShortest);
        // 48000 Hz comes out as "48" and becomes "48.0", while 44100 Hz is already "44.1". Text in
        // exponent form is left alone, since ".0" after an exponent would no longer be a number.
        // QString::number ignores the locale, so the separator looked for is always a dot.
        if (!rate.contains(u'.') && !rate.contains(u'e'))
            rate += QStringLiteral(".0");
        rate = tr("%1 кГц").arg(rate);
    }
    QString depth;
    if (const std::optional<qint64> bits = track.bitDepth())
        depth = tr("· %1 бит").arg(*bits);
    // With 44100 Hz and 16 bits the middle line reads "44.1 кГц · 16 бит". An unknown rate or
    // depth leaves its part empty, but the line itself stays, so the lines below keep their place.
    return track.artist() + QStringLiteral("\n\n") + tr("Источник: %1").arg(track.format()) +
           u'\n' + rate + u' ' + depth + u'\n' + fileSize(track.byteSize()) +
           QStringLiteral("\n\n") +
           tr("Bluetooth может передавать звук со сжатием. Формат файла не "
              "гарантирует сквозной lossless.");
}

QString AppController::informationText(TrackListModel* list, const QString& trackId) const {
    const std::optional<Track> track = trackIn(*this, list, trackId);
    return track ? information(*track) : QString();
}

void AppController::startEditTrack(TrackListModel* list, const QString& trackId,
                                   const QVariantMap& fields) {
    const std::optional<Track> track = trackIn(*this, list, trackId);
    if (!track)
        return;
    QMap<QString, QString> values;
    // Only these four keys are taken and others in the map are ignored. A key the window left out
    // arrives as an empty string, so editTrack() gets all four entries each time and cannot tell a
    // missing field from a cleared one.
    for (const char* key : {"title", "artist", "album", "genre"}) {
        const QString name = QString::fromLatin1(key);
        values.insert(name, fields.value(name).toString());
    }
    reported(this, editTrack(*track, values));
}

void AppController::startCreateMix(const QString& name) {
    reported(this, createMix(name));
}

void AppController::startUploadFiles() {
    reported(this, uploadFiles());
}

void AppController::startSearchExternal() {
    reported(this, searchExternal());
}

void AppController::startPlayExternal(const QString& url) {
    if (const std::optional<ExternalTrack> hit = hitAt(*this, url))
        reported(this, playExternal(*hit));
}

void AppController::startImportExternal(const QString& url) {
    if (const std::optional<ExternalTrack> hit = hitAt(*this, url))
        reported(this, importExternal(*hit));
}

void AppController::startSeek(double seconds) {
    reported(this, seek(seconds));
}

void AppController::startSetVolume(double v) {
    reported(this, setVolume(v));
}

void AppController::startSetSpeed(double rate) {
    reported(this, setSpeed(rate));
}

void AppController::startSetEq(const QString& name) {
    reported(this, setEq(name));
}

void AppController::startSetGapless(bool on) {
    reported(this, setGapless(on));
}

void AppController::startSetLevelling(int mode) {
    // The mode comes from the window as a bare integer and is checked before the cast. The check
    // relies on Off and Album being the lowest and highest values of the enumeration; a mode added
    // after Album would be ignored here until the bound is moved.
    if (mode < int(MpvPlayer::Levelling::Off) || mode > int(MpvPlayer::Levelling::Album))
        return;
    reported(this, setLevelling(static_cast<MpvPlayer::Levelling>(mode)));
}

Q_DECLARE_LOGGING_CATEGORY(lcController)

namespace {

// A yes/no preference; its default when it was never set or the file cannot
// be read.
bool preferenceFlag(const std::shared_ptr<Preferences>& preferences, const QString& key,
                    bool fallback) {
    if (!preferences)
        return fallback;
    try {
        const std::optional<QString> value = preferences->value(key);
        // Only the exact text "true" counts as yes. Any other stored text reads as no, even where
        // the fallback is yes; the fallback is for a value that is absent or cannot be read.
        return value ? *value == u"true" : fallback;
    } catch (const PlatformError& e) {
        qCInfo(lcController) << "preference" << key << "read as its default:" << e.what();
        return fallback;
    }
}

void setPreferenceFlag(const std::shared_ptr<Preferences>& preferences, const QString& key,
                       bool on) {
    if (!preferences)
        return;
    try {
        preferences->setValue(key, on ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (const PlatformError& e) {
        qCWarning(lcController) << "preference" << key << "not kept:" << e.what();
    }
}

} // namespace

bool AppController::trackNotifications() const {
    return preferenceFlag(m_platform.preferences, prefkeys::trackNotifications, true);
}

void AppController::setTrackNotifications(bool on) {
    // Compares with the effective value, default included: switching notifications on when they
    // were never set writes nothing and emits nothing.
    if (on == trackNotifications())
        return;
    setPreferenceFlag(m_platform.preferences, prefkeys::trackNotifications, on);
    // Emitted after the write because bindings read the preference again. If the write failed,
    // they get the stored value back, and the switch returns to it.
    Q_EMIT trackNotificationsChanged();
}

bool AppController::keepPlayingAfterClose() const {
    return preferenceFlag(m_platform.preferences, prefkeys::keepPlayingAfterClose, false);
}

QString AppController::language() const {
    return language::current();
}

void AppController::setLanguage(const QString& code) {
    const QString next = language::known(code);
    // Stored before the comparison below, so picking the language already in use still records it
    // as a choice. A failed write is only logged, and the language changes for this run all the
    // same.
    if (m_platform.preferences) {
        try {
            m_platform.preferences->setValue(prefkeys::language, next);
        } catch (const PlatformError& e) {
            qCWarning(lcController)
                << "preference" << prefkeys::language << "not kept:" << e.what();
        }
    }
    if (next == language())
        return;
    // Has to come before the signals: the bindings they wake call tr() at once and would otherwise
    // get the old words again.
    language::use(next);
    Q_EMIT languageChanged();
    // The texts made here hold words too; bindings read them again. The
    // record of what was announced keeps the old words until the next
    // change of their inputs, which then announces once more for nothing.
    Q_EMIT artistSubtitleChanged();
    Q_EMIT statisticsChanged();
    Q_EMIT deviceStorageTextChanged();
    Q_EMIT serverStorageTextChanged();
    Q_EMIT libraryLimitTextChanged();
}

void AppController::setKeepPlayingAfterClose(bool on) {
    if (on == keepPlayingAfterClose())
        return;
    setPreferenceFlag(m_platform.preferences, prefkeys::keepPlayingAfterClose, on);
    Q_EMIT keepPlayingAfterCloseChanged();
}

QStringList AppController::eqPresetNames() const {
    QStringList names;
    for (const auto& preset : eqPresets())
        names << preset.first;
    return names;
}

QString AppController::clockText(double seconds) const {
    return clock(seconds);
}

QString AppController::artistSubtitle() const {
    // tr() puts the count in place of %n and leaves %1 for the total length, which arg() then
    // fills.
    return tr("%n треков • %1 музыки", nullptr, int(qmlModels.artistTracks.count()))
        .arg(clock(qmlModels.artistSeconds));
}

QVariantMap AppController::downloadProgress() const {
    QVariantMap out;
    for (auto it = downloads.cbegin(); it != downloads.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QString AppController::sleepAtText() const {
    // An empty text stands for no sleep time set. The moment is converted to local time, so it
    // matches the clock the user sees.
    return sleepAt ? sleepAt->toLocalTime().toString(QStringLiteral("hh:mm")) : QString();
}

// ---- Home, statistics and settings pages

namespace {

QCoro::Task<> signIn(AppController* controller, QString address, QString name, QString password,
                     bool registering, QJSValue done) {
    // Stays false both when login() answers false and when it throws; only the throw raises a
    // notice here. The strings and the callback are taken by value because they are needed after
    // the await, when the caller's references may be gone.
    bool ok = false;
    try {
        QCoro::Task<bool> login = controller->login(address, name, password, registering);
        ok = co_await std::move(login);
    } catch (...) {
        controller->noticeFailure();
    }
    // Outside the try block, so the form hears the outcome after a failure as well and can stop
    // waiting.
    if (done.isCallable())
        done.call({QJSValue(ok)});
}

// A member shown as its JSON text; absent (or null) reads as 0.
QString jsonText(const JsonObject& object, QStringView key) {
    const Json* value = object.find(key);
    if (!value || value->isNull())
        return QStringLiteral("0");
    return QString::fromUtf8(value->dump());
}

double jsonNumber(const Json& object, QStringView key) {
    return object[key].toDouble();
}

// `unit` holds %1 where the number goes.
QString minutes(double seconds, const QString& unit) {
    // Rounds to the nearest whole minute, halves upward: 89 s give 1, 90 s give 2, and anything
    // under 30 s shows as 0.
    return unit.arg(qint64(std::round(seconds / 60)));
}

} // namespace

void AppController::startMyWave() {
    // Falls back in steps: an empty library offers the upload, a library without suggestions plays
    // its first track with an empty list, and otherwise the first suggestion starts with all the
    // others behind it.
    if (tracks.isEmpty()) {
        reported(this, uploadFiles());
        return;
    }
    if (suggestions.isEmpty()) {
        reported(this, playTrack(tracks.first(), QList<Track>{}));
        return;
    }
    startPlaySuggestion(0);
}

void AppController::startPlaySuggestion(int row) {
    if (row < 0 || row >= suggestions.size())
        return;
    // Built from every suggestion in its order, so the row checked above points at the same entry
    // in the new list.
    QList<Track> from;
    from.reserve(suggestions.size());
    for (const Suggestion& s : std::as_const(suggestions))
        from.append(s.track());
    reported(this, playTrack(from[row], from));
}

void AppController::startSetDiscovery(double value) {
    reported(this, setDiscovery(value));
}

void AppController::startLogin(const QString& address, const QString& name, const QString& password,
                               bool registering, const QJSValue& done) {
    // Not passed through reported(), since signIn() notes the failure itself and must also answer
    // the callback.
    signIn(this, address, name, password, registering, done);
}

void AppController::startLogout() {
    reported(this, logout());
}

void AppController::startCreateAccount(const QString& login, const QString& password) {
    reported(this, createAccount(login, password));
}

void AppController::startResetHidden() {
    reported(this, resetHidden());
}

void AppController::startForgetRefused() {
    reported(this, forgetRefused());
}

QVariantMap AppController::statistics() const {
    const JsonObject& s = stats;
    const Json* listenedSeconds = s.find(u"listened_seconds");
    const double seconds = listenedSeconds ? listenedSeconds->toDouble() : 0;
    // Tenths of an hour, exact halves upward: 540 s are 1.5 tenths and show 0.2.
    const double tenths = std::floor(seconds / 360 + 0.5);

    // The first entry of a date counts; later ones with the same date do not.
    QHash<QString, double> byDate;
    if (const Json* daily = s.find(u"daily"))
        for (const Json& day : daily->toArray()) {
            const QString& date = day[u"date"].toString();
            if (!byDate.contains(date))
                byDate.insert(date, jsonNumber(day, u"seconds"));
        }
    // Days are counted in UTC, so the last bar starts anew at midnight UTC and not at local
    // midnight.
    const QDate today = now().toUTC().date();
    QList<double> values;
    QList<QDate> dates;
    // Runs from six days ago (i = 0) to today (i = 6). A day without an entry gets 0, so there are
    // always seven bars, and entries outside the week are not shown.
    for (int i = 0; i < 7; ++i) {
        dates.append(today.addDays(i - 6));
        values.append(byDate.value(dates.last().toString(Qt::ISODate), 0));
    }
    // At least 1, so that a week without listening does not divide by zero below.
    const double max = std::max(1.0, *std::max_element(values.cbegin(), values.cend()));
    QVariantList days;
    // Bars are scaled to the busiest day: with a maximum of 3600 s, a day of 1800 s is 0.5 * 115 +
    // 8 = 65.5 high, the busiest is 123, and an empty one keeps a stub of 8. The label has no
    // leading zeros.
    for (int i = 0; i < 7; ++i)
        days.append(QVariantMap{
            {QStringLiteral("key"), dates[i].toString(Qt::ISODate)},
            {QStringLiteral("label"),
             QStringLiteral("%1.%2").arg(dates[i].day()).arg(dates[i].month())},
            {QStringLiteral("minutes"), minutes(values[i], tr("%1 м"))},
            {QStringLiteral("height"), values[i] / max * 115 + 8},
            {QStringLiteral("today"), i == 6},
        });

    QVariantList artists;
    if (const Json* top = s.find(u"top_artists"))
        for (const Json& entry : top->toArray())
            artists.append(QVariantMap{
                {QStringLiteral("artist"), entry[u"artist"].toString()},
                {QStringLiteral("minutes"), minutes(jsonNumber(entry, u"seconds"), tr("%1 мин"))},
            });

    // Counted over the tracks held here and not taken from the statistics, so it follows the
    // library as it is now.
    const auto liked =
        std::count_if(tracks.cbegin(), tracks.cend(), [](const Track& t) { return t.liked(); });
    // The hours are already whole tenths here. Formatting 540 / 3600 directly could print 0.1,
    // because 0.15 has no exact binary form.
    return {
        {QStringLiteral("hours"), QString::number(tenths / 10, 'f', 1)},
        {QStringLiteral("plays"), jsonText(s, u"plays")},
        {QStringLiteral("uniqueTracks"), jsonText(s, u"unique_tracks")},
        {QStringLiteral("liked"), int(liked)},
        {QStringLiteral("days"), days},
        {QStringLiteral("artists"), artists},
    };
}

QString AppController::deviceStorageText() const {
    qint64 bytes = 0;
    // Sums the sizes recorded in the tracks that have a local path, without asking the disk. Demo
    // tracks have such a path too and are included.
    for (const Track& t : tracks)
        if (t.localPath())
            bytes += t.byteSize();
    return tr("%n треков на устройстве • %1", nullptr, downloadedCount()).arg(fileSize(bytes));
}

QString AppController::serverStorageText() const {
    if (storage.empty())
        return {};
    // Both numbers go into one arg() call, which fills the two places together.
    return tr("На сервере: %1 / %2")
        .arg(fileSize(storage[u"used_bytes"].toInt64()),
             fileSize(storage[u"limit_bytes"].toInt64()));
}

double AppController::serverStorageFraction() const {
    const double used = storage[u"used_bytes"].toDouble();
    const double limit = storage[u"limit_bytes"].toDouble();
    // Without a positive limit there is nothing to divide by: the bar is full if anything is used
    // and empty otherwise. With one, 3 of 4 gives 0.75, and use beyond the limit stays at 1.
    if (limit <= 0)
        return used > 0 ? 1.0 : 0.0;
    return std::clamp(used / limit, 0.0, 1.0);
}
