#pragma once

#include "models/records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class AppController;

// Base of the list models: a row count for QML and the one rule they share,
// that a list which did not change leaves the model untouched.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int count() const { return rowCount(); }
    // Times the rows were replaced wholesale; a view rebuilds every row then.
    [[nodiscard]] int resets() const { return m_resets; }

Q_SIGNALS:
    void countChanged();

protected:
    // Makes `held` equal to `next` and tells the views as little as needed:
    // nothing when the list is the same, changed rows when only fields
    // changed, removed and inserted rows when the rows both lists hold keep
    // their order (a search narrowing, a like in the liked list), the rows
    // refilled in place when most of the first screenful would be new or the
    // rows would go and come in many runs (a search widening again, turning
    // to other words, or keeping every other track), and a reset only when
    // rows moved.
    template <typename T, typename Key, typename Same>
    void replace(QList<T>& held, const QList<T>& next, Key key, Same same) {
        if (held.isSharedWith(next))
            return;
        const qsizetype before = held.size();
        if (const auto moved = oneMoved(held, next, key)) {
            // One row dragged elsewhere (a queue edited by hand): the view
            // moves that row and keeps the others where they are.
            const auto [from, to] = *moved;
            beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
            held.move(from, to);
            endMoveRows();
        } else if (!sameRows(held, next, key)) {
            const Rows rows = moveRows(held, next, key);
            if (rows != Rows::Moved) {
                if (rows == Rows::NewHead) {
                    refillInPlace(held, next, key, same);
                } else {
                    beginResetModel();
                    held = next;
                    ++m_resets;
                    endResetModel();
                }
                if (before != held.size())
                    Q_EMIT countChanged();
                return;
            }
        }
        QList<qsizetype> changed;
        for (qsizetype i = 0; i < held.size(); ++i)
            if (!same(held[i], next[i]))
                changed.append(i);
        held = next;
        for (const qsizetype i : std::as_const(changed))
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        if (before != held.size())
            Q_EMIT countChanged();
    }

private:
    template <typename T, typename Key>
    static bool sameRows(const QList<T>& held, const QList<T>& next, Key key) {
        if (held.size() != next.size())
            return false;
        for (qsizetype i = 0; i < held.size(); ++i)
            if (key(held[i]) != key(next[i]))
                return false;
        return true;
    }

    // Where the one row that moved went, from and to, when the lists differ
    // only by that.
    template <typename T, typename Key>
    static std::optional<std::pair<qsizetype, qsizetype>> oneMoved(const QList<T>& held,
                                                                   const QList<T>& next, Key key) {
        if (held.size() != next.size())
            return std::nullopt;
        qsizetype first = 0;
        while (first < held.size() && key(held[first]) == key(next[first]))
            ++first;
        if (first == held.size())
            return std::nullopt;
        qsizetype last = held.size() - 1;
        while (key(held[last]) == key(next[last]))
            --last;
        // Down: the rows after `first` each stepped up by one.
        if (key(held[first]) == key(next[last])) {
            qsizetype i = first;
            while (i < last && key(next[i]) == key(held[i + 1]))
                ++i;
            if (i == last)
                return std::pair{first, last};
        }
        // Up: the rows before `last` each stepped down by one.
        if (key(held[last]) == key(next[first])) {
            qsizetype i = first + 1;
            while (i <= last && key(next[i]) == key(held[i - 1]))
                ++i;
            if (i > last)
                return std::pair{last, first};
        }
        return std::nullopt;
    }

    // About a screenful of rows in a list of tracks.
    static constexpr qsizetype kScreenRows = 16;

    // More runs of rows added or taken than a view takes in at once.
    static constexpr qsizetype kManyRuns = 32;

    enum class Rows { Moved, NewHead, Reordered };

    // The runs of `value` in `flags`.
    static qsizetype runs(const std::vector<bool>& flags, bool value) {
        qsizetype n = 0;
        for (std::size_t i = 0; i < flags.size(); ++i)
            n += flags[i] == value && (i == 0 || flags[i - 1] != value);
        return n;
    }

    // Turns the rows of `held` into those of `next` by removing the rows
    // whose key `next` lacks and inserting those `held` lacks, in runs, when
    // that is all it takes: the keys are unique in each list and the rows
    // both hold are in the same order. Changes nothing, and says why,
    // otherwise; and also when more than half of the first screenful would
    // be inserted rows (a view makes a new row, about 0.5 ms each, for every
    // one of those while the rows it shows are still being pushed out of
    // sight; refilled in place, it reuses them), or when the rows would go
    // and come in more runs than kManyRuns (a view takes in each on its own).
    template <typename T, typename Key>
    Rows moveRows(QList<T>& held, const QList<T>& next, Key key) {
        using K = std::decay_t<decltype(key(held[0]))>;
        // Where each key stands in `held`; -1 for the keys only `next` has.
        QHash<K, qsizetype> at;
        at.reserve(held.size() + next.size() / 4);
        for (qsizetype i = 0; i < held.size(); ++i)
            at.insert(key(held[i]), i);
        if (at.size() != held.size())
            return Rows::Reordered;
        std::vector<bool> kept(std::size_t(held.size()), false);
        std::vector<bool> fresh(std::size_t(next.size()), false);
        qsizetype last = -1;
        for (qsizetype j = 0; j < next.size(); ++j) {
            const K& k = key(next[j]);
            const auto it = at.constFind(k);
            if (it == at.cend()) {
                at.insert(k, -1);
                fresh[std::size_t(j)] = true;
                continue;
            }
            // A key seen before in `next`, or a row that moved up.
            if (*it <= last)
                return Rows::Reordered;
            last = *it;
            kept[std::size_t(last)] = true;
        }
        const qsizetype head = std::min(next.size(), kScreenRows);
        if (head > 0 &&
            2 * std::count(fresh.cbegin(), fresh.cbegin() + std::ptrdiff_t(head), true) > head)
            return Rows::NewHead;
        // Removed rows, and inserted ones.
        if (runs(kept, false) + runs(fresh, true) > kManyRuns)
            return Rows::NewHead;
        // Removals from the end, so the indices of the runs before stay true.
        for (last = held.size() - 1; last >= 0;) {
            if (kept[std::size_t(last)]) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > 0 && !kept[std::size_t(first - 1)])
                --first;
            beginRemoveRows({}, int(first), int(last));
            held.remove(first, last - first + 1);
            endRemoveRows();
            last = first - 1;
        }
        // Insertions from the start: before row i, `held` already equals the
        // first i rows of `next`.
        for (qsizetype first = 0; first < next.size();) {
            if (!fresh[std::size_t(first)]) {
                ++first;
                continue;
            }
            qsizetype end = first + 1;
            while (end < next.size() && fresh[std::size_t(end)])
                ++end;
            beginInsertRows({}, int(first), int(end - 1));
            held.insert(first, end - first, next[first]);
            for (qsizetype i = first + 1; i < end; ++i)
                held[i] = next[i];
            endInsertRows();
            first = end;
        }
        return Rows::Moved;
    }

    // Row i of `held` becomes row i of `next`: the rows both lengths cover
    // change in place, then rows are taken from or added at the end.
    template <typename T, typename Key, typename Same>
    void refillInPlace(QList<T>& held, const QList<T>& next, Key key, Same same) {
        const qsizetype shared = std::min(held.size(), next.size());
        if (held.size() > shared) {
            beginRemoveRows({}, int(shared), int(held.size() - 1));
            held.remove(shared, held.size() - shared);
            endRemoveRows();
        }
        qsizetype first = shared;
        qsizetype last = -1;
        for (qsizetype i = 0; i < shared; ++i) {
            if (key(held[i]) == key(next[i]) && same(held[i], next[i]))
                continue;
            held[i] = next[i];
            first = std::min(first, i);
            last = i;
        }
        if (last >= 0)
            Q_EMIT dataChanged(index(int(first)), index(int(last)));
        if (next.size() > shared) {
            beginInsertRows({}, int(shared), int(next.size() - 1));
            held.append(next.sliced(shared));
            endInsertRows();
        }
        // The very list from now on, so that it is known unchanged at once.
        held = next;
    }

private:
    int m_resets = 0;
};

// Tracks: the library as filtered for a section, a mix's tracks, the queue.
class TrackListModel : public RecordListModel {
    Q_OBJECT

public:
    enum class Role {
        Id = Qt::UserRole + 1,
        Title,
        Artist,
        Album,
        Genre,
        Format,
        DurationSeconds,
        DurationText,
        ByteSize,
        Liked,
        Demo,
        LocalPath,
        Downloaded,
        ColorSeed,
        Lossless,
    };
    Q_ENUM(Role)

    using RecordListModel::RecordListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override { return names(); }
    static const QHash<int, QByteArray>& names();

    void setTracks(const QList<Track>& tracks);
    [[nodiscard]] const QList<Track>& tracks() const { return m_tracks; }

    // Every role of one track by its role name, for views that show a single
    // track (the player bar).
    [[nodiscard]] static QVariantMap values(const Track& track);
    [[nodiscard]] static QVariant value(const Track& track, Role role);
    [[nodiscard]] static bool sameFields(const Track& a, const Track& b);

private:
    QList<Track> m_tracks;
};

// The tracks of the one mix that the window shows, chosen by its id; the
// mix itself may be gone, which leaves the list empty and `found` false.
class MixTrackListModel : public TrackListModel {
    Q_OBJECT
    Q_PROPERTY(QString mixId READ mixId WRITE setMixId NOTIFY mixChanged)
    Q_PROPERTY(bool found READ found NOTIFY mixChanged)
    Q_PROPERTY(QString name READ name NOTIFY mixChanged)
    // Every identifier the mix names, also those the library lacks.
    Q_PROPERTY(int size READ size NOTIFY mixChanged)

public:
    using TrackListModel::TrackListModel;

    [[nodiscard]] const QString& mixId() const { return m_mixId; }
    void setMixId(const QString& id);
    [[nodiscard]] bool found() const { return m_found; }
    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] int size() const { return m_size; }

    // Takes the mix (or its absence) and its tracks as the library has them.
    void show(const Mix* mix, const QList<Track>& library);

Q_SIGNALS:
    void mixChanged();
    // The id changed; the owner recomputes the rows.
    void mixIdChanged();

private:
    QString m_mixId;
    bool m_found = false;
    QString m_name;
    int m_size = 0;
};

class MixListModel : public RecordListModel {
    Q_OBJECT

public:
    enum class Role { Id = Qt::UserRole + 1, Name, TrackCount };
    Q_ENUM(Role)

    using RecordListModel::RecordListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override { return names(); }
    static const QHash<int, QByteArray>& names();

    void setMixes(const QList<Mix>& mixes);
    [[nodiscard]] const QList<Mix>& mixes() const { return m_mixes; }

private:
    QList<Mix> m_mixes;
};

// Suggestions: the track's roles plus the reason line.
class SuggestionListModel : public RecordListModel {
    Q_OBJECT

public:
    enum class Role { Reason = int(TrackListModel::Role::Lossless) + 1 };
    Q_ENUM(Role)

    using RecordListModel::RecordListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override { return names(); }
    static const QHash<int, QByteArray>& names();

    void setSuggestions(const QList<Suggestion>& suggestions);
    [[nodiscard]] const QList<Suggestion>& suggestions() const { return m_suggestions; }

private:
    QList<Suggestion> m_suggestions;
};

class ExternalTrackListModel : public RecordListModel {
    Q_OBJECT

public:
    enum class Role { Id = Qt::UserRole + 1, Source, Title, Artist, Url, Duration, DurationText };
    Q_ENUM(Role)

    using RecordListModel::RecordListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override { return names(); }
    static const QHash<int, QByteArray>& names();

    void setResults(const QList<ExternalTrack>& results);
    [[nodiscard]] const QList<ExternalTrack>& results() const { return m_results; }

private:
    QList<ExternalTrack> m_results;
};

// The lists of one controller as models. Each follows the signals of the
// controller's fields it is made from, and compares before it moves, so an
// announcement that leaves its rows as they were leaves the model untouched.
class ListModels {
public:
    explicit ListModels(AppController* controller);
    ListModels(const ListModels&) = delete;
    ListModels& operator=(const ListModels&) = delete;

    TrackListModel visibleTracks;
    TrackListModel likedTracks;
    TrackListModel downloadedTracks;
    MixTrackListModel mixTracks;
    TrackListModel queueTracks;
    MixListModel mixList;
    SuggestionListModel suggestionList;
    ExternalTrackListModel externalList;
    // The open artist's tracks, and their length in seconds.
    TrackListModel artistTracks;
    double artistSeconds = 0;

private:
    // The library's sections, as the query narrows them.
    void syncSections();
    void syncMixTracks();
    void syncArtist();

    AppController* m_controller;
};
