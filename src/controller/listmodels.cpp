/*
 * Feeds QML list models from the state the controller holds. ListModels connects the controller's
 * change signals to sync functions, which gather the rows and pass them to a model's setter. The
 * setter gives replace() the stored rows, the new rows, a function that names a row and one that
 * compares two rows. Views read the result back through rowCount(), data() and the role names.
 * Track roles are resolved in TrackListModel::value(), which the suggestion model and values() use
 * as well, so a new track role needs an entry both there and in names().
 */
#include "controller/listmodels.h"
#include "controller/appcontroller.h"
#include "models/helpers.h"

#include <QJSEngine>

// ---------------------------------------------------------------------- tracks

int TrackListModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no rows below a row, so a valid parent gets zero.
    return parent.isValid() ? 0 : int(m_tracks.size());
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    // An index outside the current rows yields an empty QVariant; the check must come before the
    // unguarded list access below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return value(m_tracks[index.row()], Role(role));
}

const QHash<int, QByteArray>& TrackListModel::names() {
    static const QHash<int, QByteArray> names = {
        {int(Role::Id), "trackId"},
        {int(Role::Title), "title"},
        {int(Role::Artist), "artist"},
        {int(Role::Album), "album"},
        {int(Role::Genre), "genre"},
        {int(Role::Format), "format"},
        {int(Role::DurationSeconds), "durationSeconds"},
        {int(Role::DurationText), "durationText"},
        {int(Role::ByteSize), "byteSize"},
        {int(Role::Liked), "liked"},
        {int(Role::Demo), "demo"},
        {int(Role::LocalPath), "localPath"},
        {int(Role::Downloaded), "downloaded"},
        {int(Role::ColorSeed), "colorSeed"},
        {int(Role::Lossless), "lossless"},
    };
    return names;
}

// Static, so it works on a track that is in no model. A role without a case falls through to the
// empty QVariant at the end.
QVariant TrackListModel::value(const Track& t, Role role) {
    switch (role) {
    case Role::Id:
        return t.id();
    case Role::Title:
        return t.title();
    case Role::Artist:
        return t.artist();
    case Role::Album:
        return t.album();
    case Role::Genre:
        return t.genre();
    case Role::Format:
        return t.format();
    case Role::DurationSeconds:
        return t.durationSeconds();
    case Role::DurationText:
        return clock(t.durationSeconds());
    case Role::ByteSize:
        return t.byteSize();
    case Role::Liked:
        return t.liked();
    case Role::Demo:
        return t.demo();
    case Role::LocalPath:
        // QML gets an empty string when there is no path. Downloaded tests the same optional, so
        // it says whether a path is recorded and does not look at the disk.
        return t.localPath().value_or(QString());
    case Role::Downloaded:
        return t.localPath().has_value();
    case Role::ColorSeed:
        return t.colorSeed();
    case Role::Lossless:
        return t.lossless();
    }
    return {};
}

// Builds the map from the role table, so its keys are the names a delegate uses, such as "trackId"
// or "durationText", and a role added to the table shows up here by itself.
QVariantMap TrackListModel::values(const Track& track) {
    QVariantMap map;
    const auto& table = names();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), value(track, Role(it.key())));
    return map;
}

bool TrackListModel::sameFields(const Track& a, const Track& b) {
    const Track::Fields& x = a.fields();
    const Track::Fields& y = b.fields();
    if (&x == &y) // copies of one track share its fields
        return true;
    // Covers sampleRate and bitDepth too, although neither has a role of its own. A field missing
    // from this list would let two differing tracks count as the same, so new fields belong here.
    return x.id == y.id && x.title == y.title && x.artist == y.artist && x.album == y.album &&
           x.genre == y.genre && x.format == y.format && x.durationSeconds == y.durationSeconds &&
           x.byteSize == y.byteSize && x.sampleRate == y.sampleRate && x.bitDepth == y.bitDepth &&
           x.liked == y.liked && x.demo == y.demo && x.localPath == y.localPath;
}

// The spelled-out return type makes the lambda hand back a reference; without it, each call would
// copy the identifier.
void TrackListModel::setTracks(const QList<Track>& tracks) {
    replace(
        m_tracks, tracks, [](const Track& t) -> const QString& { return t.id(); }, sameFields);
}

// ---------------------------------------------------------------------- one mix

void MixTrackListModel::setMixId(const QString& id) {
    if (id == m_mixId)
        return;
    m_mixId = id;
    // Changes no rows itself. ListModels listens to this signal, looks up the mix and calls
    // show().
    Q_EMIT mixIdChanged();
}

// Fills the rows from the mix's identifiers and the library. A null mix clears the rows, the name
// and the size, and marks the mix as not found.
void MixTrackListModel::show(const Mix* mix, const QList<Track>& library) {
    QList<Track> rows;
    if (mix) {
        // In the mix's order; an identifier the library lacks has no row.
        QHash<QString, qsizetype> position;
        position.reserve(library.size());
        // Runs backwards because a later insert overwrites an earlier one, which leaves the first
        // position for a repeated identifier: with a, b, a in the library, a maps to 0.
        for (qsizetype i = library.size() - 1; i >= 0; --i)
            position.insert(library[i].id(), i);
        // An identifier listed twice in the mix gives two rows.
        for (const QString& id : mix->trackIds())
            if (const auto it = position.constFind(id); it != position.cend())
                rows.append(library[*it]);
    }
    const bool found = mix != nullptr;
    const QString name = mix ? mix->name() : QString();
    // Counts the mix's identifiers, not the rows: a mix of three with one unknown to the library
    // has size 3 and shows two rows.
    const int size = mix ? int(mix->trackIds().size()) : 0;
    // The rows go in before mixChanged is emitted, so a listener finds rows, name and size that
    // belong together.
    setTracks(rows);
    // One signal covers all three values and stays silent when none differs, even if the rows
    // changed.
    if (found != m_found || name != m_name || size != m_size) {
        m_found = found;
        m_name = name;
        m_size = size;
        Q_EMIT mixChanged();
    }
}

// ---------------------------------------------------------------------- mixes

int MixListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_mixes.size());
}

QVariant MixListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Mix& m = m_mixes[index.row()];
    switch (Role(role)) {
    case Role::Id:
        return m.id();
    case Role::Name:
        return m.name();
    case Role::TrackCount:
        return int(m.trackIds().size());
    }
    return {};
}

const QHash<int, QByteArray>& MixListModel::names() {
    static const QHash<int, QByteArray> names = {
        {int(Role::Id), "mixId"},
        {int(Role::Name), "name"},
        {int(Role::TrackCount), "trackCount"},
    };
    return names;
}

// The identifier names the row, so the comparison looks only at the name and the track list.
// Reordering the tracks makes a mix differ, even though its count stays the same.
void MixListModel::setMixes(const QList<Mix>& mixes) {
    replace(
        m_mixes, mixes, [](const Mix& m) -> const QString& { return m.id(); },
        [](const Mix& a, const Mix& b) {
            return a.name() == b.name() && a.trackIds() == b.trackIds();
        });
}

// ---------------------------------------------------------------------- suggestions

int SuggestionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_suggestions.size());
}

QVariant SuggestionListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Suggestion& s = m_suggestions[index.row()];
    // Reason is the one role answered here; other numbers are passed on as track roles. The number
    // of Reason must therefore differ from those in TrackListModel::Role, or it would hide one of
    // them.
    if (role == int(Role::Reason))
        return s.reason();
    return TrackListModel::value(s.track(), TrackListModel::Role(role));
}

const QHash<int, QByteArray>& SuggestionListModel::names() {
    // Built once, on first use, from a copy of the track table, so the shared table itself does
    // not gain the extra role.
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> all = TrackListModel::names();
        all.insert(int(Role::Reason), "reason");
        return all;
    }();
    return names;
}

// A suggestion is named by its track's identifier, so the same track with a new reason is the same
// row with other contents.
void SuggestionListModel::setSuggestions(const QList<Suggestion>& suggestions) {
    replace(
        m_suggestions, suggestions,
        [](const Suggestion& s) -> const QString& { return s.track().id(); },
        [](const Suggestion& a, const Suggestion& b) {
            return a.reason() == b.reason() && TrackListModel::sameFields(a.track(), b.track());
        });
}

// ---------------------------------------------------------------------- external hits

int ExternalTrackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_results.size());
}

// Duration and DurationText come from one value, raw for calculations and formatted by clock() for
// display.
QVariant ExternalTrackListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ExternalTrack& e = m_results[index.row()];
    switch (Role(role)) {
    case Role::Id:
        return e.id();
    case Role::Source:
        return e.source();
    case Role::Title:
        return e.title();
    case Role::Artist:
        return e.artist();
    case Role::Url:
        return e.url();
    case Role::Duration:
        return e.duration();
    case Role::DurationText:
        return clock(e.duration());
    }
    return {};
}

const QHash<int, QByteArray>& ExternalTrackListModel::names() {
    static const QHash<int, QByteArray> names = {
        {int(Role::Id), "externalId"},
        {int(Role::Source), "source"},
        {int(Role::Title), "title"},
        {int(Role::Artist), "artist"},
        {int(Role::Url), "url"},
        {int(Role::Duration), "duration"},
        {int(Role::DurationText), "durationText"},
    };
    return names;
}

void ExternalTrackListModel::setResults(const QList<ExternalTrack>& results) {
    // Hits are told apart by their page address.
    replace(
        m_results, results, [](const ExternalTrack& e) -> const QString& { return e.url(); },
        [](const ExternalTrack& a, const ExternalTrack& b) {
            // The address is missing here because it already serves as the row's name above.
            return a.id() == b.id() && a.source() == b.source() && a.title() == b.title() &&
                   a.artist() == b.artist() && a.duration() == b.duration();
        });
}

// ---------------------------------------------------------------------- the set

ListModels::ListModels(AppController* controller)
    : m_controller(controller) {
    // QML must never take these for its own: they live as long as the controller.
    for (QObject* model : std::initializer_list<QObject*>{
             &visibleTracks, &likedTracks, &downloadedTracks, &mixTracks, &queueTracks, &mixList,
             &suggestionList, &externalList, &artistTracks})
        QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    // A local copy of the pointer, which the lambdas below can capture by value. The constructor
    // fills no model; rows arrive with the first signals.
    AppController* c = controller;
    // The model given as context ends the connection when it is destroyed, so the lambda does not
    // run with a dead ListModels. A change of tracks touches the sections, the open mix and the
    // artist page, as all three hold track rows.
    QObject::connect(c, &AppController::tracksChanged, &visibleTracks, [this] {
        syncSections();
        syncMixTracks();
        syncArtist();
    });
    QObject::connect(c, &AppController::queryChanged, &visibleTracks, [this] { syncSections(); });
    // A changed mix can affect both the open mix and the list of mixes, so both are refreshed.
    QObject::connect(c, &AppController::mixesChanged, &mixList, [this, c] {
        syncMixTracks();
        mixList.setMixes(c->mixes);
    });
    QObject::connect(&mixTracks, &MixTrackListModel::mixIdChanged, &mixTracks,
                     [this] { syncMixTracks(); });
    QObject::connect(c, &AppController::queueChanged, &queueTracks,
                     [this, c] { queueTracks.setTracks(c->queue); });
    QObject::connect(c, &AppController::suggestionsChanged, &suggestionList,
                     [this, c] { suggestionList.setSuggestions(c->suggestions); });
    QObject::connect(c, &AppController::externalResultsChanged, &externalList,
                     [this, c] { externalList.setResults(c->externalResults); });
    QObject::connect(c, &AppController::artistChanged, &artistTracks, [this] { syncArtist(); });
}

// Liked and downloaded tracks are picked from visible(), not from the full library, so a track
// missing there appears in none of the three lists. One that is liked and has a local path appears
// in all three.
void ListModels::syncSections() {
    const QList<Track> visible = m_controller->visible();
    QList<Track> liked;
    QList<Track> downloaded;
    for (const Track& t : visible) {
        if (t.liked())
            liked.append(t);
        if (t.localPath())
            downloaded.append(t);
    }
    visibleTracks.setTracks(visible);
    likedTracks.setTracks(liked);
    downloadedTracks.setTracks(downloaded);
}

// Finds the open mix by its identifier on each call instead of keeping a pointer, which a change
// to the controller's list could leave dangling. An empty identifier, or one no longer in the
// list, passes null and so clears the model.
void ListModels::syncMixTracks() {
    const AppController& c = *m_controller;
    const Mix* shown = nullptr;
    if (!mixTracks.mixId().isEmpty())
        for (const Mix& m : std::as_const(c.mixes))
            if (m.id() == mixTracks.mixId()) {
                shown = &m;
                break;
            }
    mixTracks.show(shown, c.tracks);
}

void ListModels::syncArtist() {
    const AppController& c = *m_controller;
    const QList<Track> shown = c.artist ? c.artistTracks(*c.artist) : QList<Track>();
    // Reset and summed before the rows are set, so code reacting to the model's change reads the
    // matching total: tracks of 200 and 185 seconds give 385. Without an artist the list is empty
    // and the total stays 0.
    artistSeconds = 0;
    for (const Track& t : shown)
        artistSeconds += t.durationSeconds();
    artistTracks.setTracks(shown);
}
