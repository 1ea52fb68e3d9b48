/*
 * Filters the library as the user types and, when nothing there matches, has the server search
 * outside platforms, whose tracks can be imported or played as previews; the discovery balance and
 * artist pages are handled here too. Text enters through search(), which drops earlier outside
 * results and starts a timer leading to searchExternal(). visible() matches against lowered texts
 * tied to one particular `tracks` list by Qt's implicit sharing. The outside search and preview
 * coroutines take a number from searchSerial or playSerial and compare it after waiting, so an
 * answer overtaken by a newer request is dropped.
 */
#include "async/tasks.h"
#include "controller/appcontroller.h"
#include "net/routes.h"

#include <QCoroFuture>
#include <QRegularExpression>

namespace {

// Counted from the last change of the text, since each call to search() stops the timer and starts
// it afresh.
constexpr int kSearchDelayMs = 650;

const char* const kSearchNeedsAccount = QT_TRANSLATE_NOOP(
    "AppController", "Войди или зарегистрируйся в настройках для поиска на площадках.");
const char* const kImported = QT_TRANSLATE_NOOP(
    "AppController",
    "Трек добавлен на сервер. Он доступен в библиотеке и на странице исполнителя.");

// A preview address the server hands out; anything else is refused, so a
// resolve answer cannot point the player (and its token) elsewhere.
bool isAudioPath(const QString& path) {
    // The anchors make the whole string match, without even a trailing newline. The last part is
    // 36 lowercase hex digits or hyphens in any arrangement; where the hyphens stand is not
    // checked.
    static const QRegularExpression pattern(
        QStringLiteral("\\A/api/discovery/audio/[a-f0-9-]{36}\\z"));
    return pattern.match(path).hasMatch();
}

} // namespace

// ------------------------------------------------------------- local search

void AppController::search(const QString& text) {
    query = text;
    artist.reset();
    if (searchTimer)
        searchTimer->stop();
    // The member is emptied before the callback runs, so one request is never cancelled twice
    // through it.
    if (searchCancel)
        std::exchange(searchCancel, nullptr)();
    // A search already waiting for its answer sees a different number and leaves the fields alone.
    // That is why externalSearching is cleared below: the overtaken search will not do it.
    ++searchSerial;
    externalResults.clear();
    externalNotes.clear();
    externalSearching = false;
    // Spaces at the ends do not count towards the two characters: " a " stays local. A single hit
    // in the library is enough to keep the outside search from starting.
    if (query.trimmed().size() >= 2 && !demo && visible().isEmpty()) {
        if (!searchTimer) {
            searchTimer = new QTimer(this);
            searchTimer->setSingleShot(true);
            connect(searchTimer, &QTimer::timeout, this,
                    [this] { detach(searchExternal(), "external search"); });
        }
        searchTimer->start(kSearchDelayMs);
    }
    notify();
}

// What the search looks in for each track: its title, artist and album,
// lowered.
QStringList AppController::searchTexts(const QList<Track>& library) {
    QStringList texts;
    texts.reserve(library.size());
    for (const Track& t : library)
        texts.append((t.title() + u' ' + t.artist() + u' ' + t.album()).toLower());
    return texts;
}

// The list and its texts must be in the same order, because a hit is an index into both. The
// previous needle and hits are dropped since their indexes belong to the old list.
void AppController::useSearchTexts(const QList<Track>& library, QStringList texts) {
    searchLibrary = library;
    searchText = std::move(texts);
    searchNeedle.clear();
    searchHits.clear();
    searchFound.clear();
}

// After each change of the library its search texts are made on a worker,
// so that the first keystroke finds them ready.
void AppController::prepareSearch() {
    // Nothing to do when the texts for this very list exist or are being made. Sharing is
    // compared, not content, so the check costs the same for a library of any size.
    if (searchLibrary.isSharedWith(tracks) || searchPreparing.isSharedWith(tracks))
        return;
    searchPreparing = tracks;
    detach(makeSearchTexts(tracks), "making the search texts");
}

QCoro::Task<> AppController::makeSearchTexts(QList<Track> library) {
    QCoro::Task<QStringList> making = onWorker([library] { return searchTexts(library); });
    QStringList texts = co_await making;
    // A later call may have put a newer list here, and its mark has to stay.
    if (searchPreparing.isSharedWith(library))
        searchPreparing = {};
    // The texts are kept only if `tracks` is still the list they were made from. If visible() has
    // already made them itself, the other branch is taken and prepareSearch() returns at once.
    if (tracks.isSharedWith(library) && !searchLibrary.isSharedWith(library))
        useSearchTexts(library, std::move(texts));
    else
        prepareSearch(); // the library changed meanwhile
}

QList<Track> AppController::visible() {
    if (query.isEmpty())
        return tracks;
    // Every keystroke searches the same library: its texts are lowered once,
    // usually ahead (prepareSearch). Holding the list keeps its identity: a
    // change to `tracks` detaches it.
    if (!searchLibrary.isSharedWith(tracks) || searchText.size() != tracks.size())
        useSearchTexts(tracks, searchTexts(tracks));
    const QString needle = query.toLower();
    // An empty needle means that no result is cached for the present texts.
    if (!searchNeedle.isEmpty() && needle == searchNeedle)
        return searchFound;
    QList<qsizetype> hits;
    QList<Track> found;
    // Read with at(): the library is shared with the models and the search
    // texts, and a write access would copy it.
    const auto test = [&](qsizetype i) {
        if (searchText.at(i).contains(needle)) {
            hits.append(i);
            found.append(tracks.at(i));
        }
    };
    // A text that contains the longer needle also contains the old one, so only the old hits need
    // testing. If "mo" hit tracks 2, 5 and 9, "moon" tests just those three; going back to "mo"
    // scans the whole library again.
    if (!searchNeedle.isEmpty() && needle.contains(searchNeedle)) {
        for (const qsizetype i : std::as_const(searchHits))
            test(i);
    } else {
        for (qsizetype i = 0; i < tracks.size(); ++i)
            test(i);
    }
    searchNeedle = needle;
    searchHits = std::move(hits);
    searchFound = found;
    return found;
}

// ------------------------------------------------------------- outside platforms

QCoro::Task<> AppController::searchExternal() {
    if (query.trimmed().size() < 2)
        co_return;
    if (demo) {
        notice(tr(kSearchNeedsAccount));
        co_return;
    }
    // Taking a new number also retires a search that was started without passing through search().
    const int serial = ++searchSerial;
    if (searchCancel)
        std::exchange(searchCancel, nullptr)();
    auto token = std::make_shared<CancelToken>();
    searchCancel = [token] { token->cancel(); };
    externalSearching = true;
    externalNotes.clear();
    notify();
    try {
        const HttpResponse answer =
            co_await http->send(authorized(routes::discoverySearch(server, query, token)));
        if (searchSerial == serial) {
            const Json& body = answer.expect(Json::Type::Object);
            const Json& items = body[u"items"];
            if (!items.isArray())
                throw RecordError("\"items\" is not a list");
            // Both lists are built locally and assigned together at the end, so a bad entry that
            // throws midway cannot leave new results beside old notes.
            QList<ExternalTrack> results;
            for (const Json& item : items.toArray())
                results.append(ExternalTrack::fromJson(item));
            QStringList notes;
            const Json& providers = body[u"providers"];
            if (!providers.isNull() && !providers.isArray())
                throw RecordError("\"providers\" is not a list");
            for (const Json& provider : providers.toArray()) {
                const Json& error = provider[u"error"];
                if (!error.isNull())
                    notes.append(error.isString() ? error.toString()
                                                  : QString::fromUtf8(error.dump()));
            }
            externalResults = std::move(results);
            externalNotes = std::move(notes);
        }
    } catch (...) {
        // A cancelled request is not reported as a failure.
        if (searchSerial == serial && !token->cancelled())
            externalNotes = {explain(std::current_exception())};
    }
    if (searchSerial == serial) {
        externalSearching = false;
        notify();
    }
}

QCoro::Task<> AppController::importExternal(ExternalTrack ext) {
    if (busy || demo || switchingAccount)
        co_return;
    busy = true;
    notify();
    try {
        co_await http->send(authorized(routes::discoveryImport(server, ext.url())));
        importedUrls.insert(ext.url());
        notice(tr(kImported));
    } catch (...) {
        noticeFailure();
    }
    busy = false;
    co_await refresh();
    notify();
}

QCoro::Task<> AppController::playExternal(ExternalTrack ext) {
    if (switchingAccount || demo)
        co_return;
    // From here on an earlier play request still waiting for its answer finds its number outdated
    // and gives up.
    const int serial = ++playSerial;
    resolvingUrl = ext.url();
    notify();
    try {
        const HttpResponse answer =
            co_await http->send(authorized(routes::discoveryResolve(server, ext.url())));
        if (serial == playSerial) {
            // Runs on the play chain, after every earlier play request.
            std::function<QCoro::Task<>()> step = [this, ext, answer, serial] {
                // The called coroutine takes the track and the answer by reference, and these
                // refer to the copies captured here. The closure must therefore live until the
                // returned task has finished.
                return _playExternalNow(ext, answer, serial);
            };
            QCoro::Task<> chained = onPlayChain(std::move(step));
            co_await chained;
        }
    } catch (...) {
        if (serial == playSerial)
            noticeFailure();
    }
    // If another track was chosen meanwhile, resolvingUrl holds that track's address and must stay
    // until its own request ends.
    if (resolvingUrl == ext.url())
        resolvingUrl.reset();
    notify();
}

QCoro::Task<> AppController::_playExternalNow(const ExternalTrack& ext, const HttpResponse& answer,
                                              int serial) {
    // Checked on entry and again after waits, because a newer play request can arrive during any
    // of them and the state below would then overwrite its own.
    if (serial != playSerial)
        co_return;
    const Json& body = answer.expect(Json::Type::Object);
    const Json& streamPath = body[u"stream_path"];
    if (!streamPath.isString() || !isAudioPath(streamPath.toString()))
        throw RecordError("Invalid audio path");
    // Has to come before the two resets, which wipe the event and the listened time of the track
    // being left.
    co_await _checkpointBeforeMoving();
    eventId.reset();
    listened = 0;
    co_await audio->stop();
    if (serial != playSerial)
        co_return;

    Track::Fields f;
    // The prefix and the source keep equal ids from different platforms apart: id 42 from source
    // "abc" becomes "external-abc-42".
    f.id = QStringLiteral("external-") + ext.source() + u'-' + ext.id();
    f.title = ext.title();
    f.artist = ext.artist();
    f.format = body[u"format"].isString() ? body[u"format"].toString() : ext.source();
    f.durationSeconds = ext.duration();
    current = Track(std::move(f));
    // A preview plays alone; the tracks queued before it are not kept.
    queue.clear();
    position = 0;
    duration = ext.duration();
    notify();
    const StreamSource source =
        co_await _streamSource(routes::previewStream(server, streamPath.toString()));
    if (serial != playSerial)
        co_return;
    QCoro::Task<> opening = _openAndPlay(source, *current, ext.source(), serial, false);
    co_await opening;
}

// ------------------------------------------------------------- discovery balance

void AppController::previewDiscovery(double value) {
    // Changes the value in memory only. Storing it and asking for new recommendations is left to
    // setDiscovery().
    discovery = value;
    notify();
}

QCoro::Task<> AppController::setDiscovery(double value) {
    discovery = value;
    // There is no store while an account switch is under way; the value then lives in memory only.
    if (store) {
        const QString key = QStringLiteral("discovery");
        co_await store->write(key, Json(value));
    }
    co_await recommend();
}

// ------------------------------------------------------------- artists

QString AppController::artistKey(const QString& name) {
    // Makes spelling variants equal by trimming, collapsing inner whitespace and lowering: "  The
    // Band " and "the band" share one key.
    return name.simplified().toLower();
}

QList<Track> AppController::artistTracks(const QString& name) const {
    const QString key = artistKey(name);
    QList<Track> out;
    // The whole artist text has to match, so a track credited to "A feat. B" is not listed under
    // "A". Library order is kept.
    for (const Track& t : tracks)
        if (artistKey(t.artist()) == key)
            out.append(t);
    return out;
}

void AppController::openArtist(const QString& name) {
    artist = name;
    notify();
}

void AppController::closeArtist() {
    artist.reset();
    notify();
}
