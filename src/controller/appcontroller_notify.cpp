#include "controller/appcontroller.h"

#include <tuple>
#include <type_traits>

namespace {

bool sameAs(const JsonObject& a, const JsonObject& b) {
    return a.isSameAs(b);
}

template <typename C> auto sameAs(const C& a, const C& b) -> decltype(a.isSharedWith(b)) {
    return a.isSharedWith(b);
}

// Copies of one track share its fields; a track edited since has others.
bool sameAs(const std::optional<Track>& a, const std::optional<Track>& b) {
    return a.has_value() == b.has_value() && (!a || TrackListModel::sameFields(*a, *b));
}

// A value held by the record of what was announced, compared by identity:
// equal while neither was changed. The record shares the value, so a change
// made in place since detaches it and makes it another.
template <typename T> struct Same {
    T held;
    bool operator==(const Same& other) const { return sameAs(held, other.held); }
};
template <typename T> Same(T) -> Same<T>;

// Announced when the value read is not the one last announced.
template <typename Read> std::function<bool()> byValue(Read read) {
    return [read, last = read()]() mutable {
        auto now = read();
        if (now == last)
            return false;
        last = std::move(now);
        return true;
    };
}

// For values that are costly to make: made again only when their inputs,
// cheap to compare, are not those last seen, and announced when the value
// then differs.
template <typename Inputs, typename Make> std::function<bool()> derived(Inputs inputs, Make make) {
    return [inputs, make, seen = inputs(), last = make()]() mutable {
        auto now = inputs();
        if (now == seen)
            return false;
        seen = std::move(now);
        auto value = make();
        if (value == last)
            return false;
        last = std::move(value);
        return true;
    };
}

} // namespace

std::vector<AppController::Announced> AppController::announcements() {
    const auto library = [this] { return Same{tracks}; };
    const auto reported = [this] { return Same{storage}; };
    return {
        // The lists first: the models follow them before any binding reads them.
        {byValue(library), &AppController::tracksChanged},
        {byValue([this] { return Same{mixes}; }), &AppController::mixesChanged},
        {byValue([this] { return Same{queue}; }), &AppController::queueChanged},
        {byValue([this] { return Same{suggestions}; }), &AppController::suggestionsChanged},
        {byValue([this] { return Same{externalResults}; }), &AppController::externalResultsChanged},
        {byValue([this] { return server; }), &AppController::serverChanged},
        {byValue([this] { return username; }), &AppController::usernameChanged},
        {byValue([this] { return query; }), &AppController::queryChanged},
        {byValue([this] { return message; }), &AppController::messageChanged},
        {byValue([this] { return demo; }), &AppController::demoChanged},
        {byValue([this] { return online; }), &AppController::onlineChanged},
        {byValue([this] { return sessionExpired; }), &AppController::sessionExpiredChanged},
        {byValue([this] { return busy; }), &AppController::busyChanged},
        {byValue([this] { return ready; }), &AppController::readyChanged},
        {byValue([this] { return isAdmin; }), &AppController::isAdminChanged},
        {byValue([this] { return playing; }), &AppController::playingChanged},
        {byValue([this] { return buffering; }), &AppController::bufferingChanged},
        {byValue([this] { return shuffle; }), &AppController::shuffleChanged},
        {byValue([this] { return syncing; }), &AppController::syncingChanged},
        {byValue([this] { return gameActive; }), &AppController::gameActiveChanged},
        {byValue([this] { return repeatMode; }), &AppController::repeatModeChanged},
        {byValue([this] { return position; }), &AppController::positionChanged},
        {byValue([this] { return duration; }), &AppController::durationChanged},
        {byValue([this] { return volume; }), &AppController::volumeChanged},
        {byValue([this] { return speed; }), &AppController::speedChanged},
        {byValue([this] { return discovery; }), &AppController::discoveryChanged},
        {byValue([this] { return eqPreset; }), &AppController::eqPresetChanged},
        {byValue([this] { return gapless; }), &AppController::gaplessChanged},
        {byValue([this] { return levelling; }), &AppController::levellingChanged},
        {byValue([this] { return refreshing; }), &AppController::refreshingChanged},
        {byValue([this] { return switchingAccount; }), &AppController::switchingAccountChanged},
        {byValue([this] { return trackCount(); }), &AppController::trackCountChanged},
        {byValue([this] { return artist; }), &AppController::artistChanged},
        {byValue([this] { return Same{current}; }), &AppController::currentChanged},
        {byValue([this] { return currentId(); }), &AppController::currentIdChanged},
        {derived(library, [this] { return downloadedCount(); }),
         &AppController::downloadedCountChanged},
        // After the artist and the library: the artist's list has followed them.
        {derived(
             [this] { return std::pair(qmlModels.artistTracks.count(), qmlModels.artistSeconds); },
             [this] { return artistSubtitle(); }),
         &AppController::artistSubtitleChanged},
        {byValue([this] { return externalSearching; }), &AppController::externalSearchingChanged},
        {byValue([this] { return externalNotes; }), &AppController::externalNotesChanged},
        {byValue([this] { return resolvingUrl; }), &AppController::resolvingUrlChanged},
        {derived([this] { return importedUrls; }, [this] { return importedUrlList(); }),
         &AppController::importedUrlListChanged},
        {derived([this] { return Same{downloads}; }, [this] { return downloadProgress(); }),
         &AppController::downloadProgressChanged},
        {byValue([this] { return sleepAt; }), &AppController::sleepAtTextChanged},
        // The week shown ends today, so a new day changes it too.
        {derived([this] { return std::tuple(Same{stats}, Same{tracks}, now().toUTC().date()); },
                 [this] { return statistics(); }),
         &AppController::statisticsChanged},
        {byValue([this] { return downloading(); }), &AppController::downloadingChanged},
        {derived(library, [this] { return deviceStorageText(); }),
         &AppController::deviceStorageTextChanged},
        {derived(reported, [this] { return serverStorageText(); }),
         &AppController::serverStorageTextChanged},
        {derived(reported, [this] { return serverStorageFraction(); }),
         &AppController::serverStorageFractionChanged},
        {byValue([this] { return fingerprintCount(); }), &AppController::fingerprintCountChanged},
        {byValue([this] { return hiddenCount(); }), &AppController::hiddenCountChanged},
        {byValue([this] { return refusedActions; }), &AppController::refusedCountChanged},
        {byValue([this] { return libraryCapped; }), &AppController::libraryLimitTextChanged},
    };
}

void AppController::notify() {
    // Once disposed, the controller tells no one: its listeners may be
    // going away with it.
    if (m_disposed)
        return;
    for (const Announced& a : m_announced)
        if (a.changed())
            Q_EMIT(this->*a.signal)();
}

void AppController::setGameActive(bool active) {
    gameActive = active;
    // The game's page may be being made or torn down as this runs: the views
    // learn of it on the next turn of the event loop, once that is over.
    QMetaObject::invokeMethod(this, &AppController::notify, Qt::QueuedConnection);
}
