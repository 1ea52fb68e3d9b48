#pragma once

#include "models/records.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

#include <optional>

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
    // changed, a reset when rows came, went or moved.
    template <typename T, typename Key, typename Same>
    void replace(QList<T>& held, const QList<T>& next, Key key, Same same) {
        if (held.isSharedWith(next))
            return;
        bool sameRows = held.size() == next.size();
        for (qsizetype i = 0; sameRows && i < held.size(); ++i)
            sameRows = key(held[i]) == key(next[i]);
        if (!sameRows) {
            const bool countChanges = held.size() != next.size();
            beginResetModel();
            held = next;
            ++m_resets;
            endResetModel();
            if (countChanges)
                Q_EMIT countChanged();
            return;
        }
        QList<qsizetype> changed;
        for (qsizetype i = 0; i < held.size(); ++i)
            if (!same(held[i], next[i]))
                changed.append(i);
        held = next;
        for (const qsizetype i : std::as_const(changed))
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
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

// The lists of one controller as models, brought up to date after every
// change the controller announces. Each model compares before it moves, so
// a position report leaves every list as it was.
class ListModels {
public:
    explicit ListModels(AppController* controller);
    ListModels(const ListModels&) = delete;
    ListModels& operator=(const ListModels&) = delete;

    void sync();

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
    void syncMixTracks();

    AppController* m_controller;
    // What the filtered lists were last computed from.
    QList<Track> m_library;
    QString m_query;
    QList<Mix> m_mixes;
    QList<Track> m_mixLibrary;
    QList<Track> m_artistLibrary;
    std::optional<QString> m_artist;
    bool m_synced = false;
};
