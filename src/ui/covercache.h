#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

// The covers the desktop's media controls show, as PNG files
// ("cover-<seed>.png") in one folder of the cache location, kept under a
// bound. The least recently used go first. A file's modification time
// says when it was last used, so the order outlives the run.
class CoverCache : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qint64 bytes READ bytes NOTIFY bytesChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY bytesChanged)

public:
    static constexpr qint64 defaultMaxBytes = qint64(200) << 20;

    // An empty `dir` makes a cache that holds nothing and writes nothing.
    explicit CoverCache(QString dir, qint64 maxBytes = defaultMaxBytes, QObject* parent = nullptr);

    // The cache the window shows (the settings page's storage card); a
    // window with none bound shows an empty one.
    static void bind(CoverCache* cache);
    static CoverCache* create(QQmlEngine* qml, QJSEngine* js);

    // Lists the folder once and trims it to the bound. Later calls do
    // nothing; the first `file` loads by itself.
    void load();

    // The PNG of a cover seed, painted on first use; empty when it cannot
    // be written.
    QString file(int seed);

    [[nodiscard]] qint64 bytes() const { return m_bytes; }
    [[nodiscard]] qint64 maxBytes() const { return m_maxBytes; }
    [[nodiscard]] QString sizeText() const;
    [[nodiscard]] QString pathOf(int seed) const;

Q_SIGNALS:
    void bytesChanged();

private:
    struct Entry {
        int seed;
        qint64 size;
    };

    // Drops the least recently used files until the rest fit; the newest
    // stays even when it alone is over the bound.
    void trim();
    [[nodiscard]] qsizetype indexOf(int seed) const;

    QString m_dir;
    qint64 m_maxBytes;
    bool m_loaded = false;
    // Least recently used first.
    QList<Entry> m_entries;
    qint64 m_bytes = 0;
    std::optional<int> m_lastSeed;
};
