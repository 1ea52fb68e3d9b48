#include "covercache.h"

#include "coverpainter.h"
#include "models/helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>

namespace {

Q_LOGGING_CATEGORY(lcCovers, "tavune.covers")

constexpr int kCoverSide = 512;

QPointer<CoverCache> g_bound;

QString nameOf(int seed) {
    return QStringLiteral("cover-%1.png").arg(seed);
}

// Marks the file as used now. False when it is gone.
bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

} // namespace

CoverCache::CoverCache(QString dir, qint64 maxBytes, QObject* parent)
    : QObject(parent)
    , m_dir(std::move(dir))
    , m_maxBytes(maxBytes) {}

void CoverCache::bind(CoverCache* cache) {
    g_bound = cache;
}

CoverCache* CoverCache::create(QQmlEngine*, QJSEngine*) {
    if (CoverCache* cache = g_bound.data()) {
        QJSEngine::setObjectOwnership(cache, QJSEngine::CppOwnership);
        return cache;
    }
    return new CoverCache(QString());
}

QString CoverCache::pathOf(int seed) const {
    return QDir(m_dir).filePath(nameOf(seed));
}

QString CoverCache::sizeText() const {
    return fileSize(m_bytes);
}

qsizetype CoverCache::indexOf(int seed) const {
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].seed == seed)
            return i;
    return -1;
}

void CoverCache::load() {
    if (m_loaded || m_dir.isEmpty())
        return;
    m_loaded = true;
    const QFileInfoList files = QDir(m_dir).entryInfoList({QStringLiteral("cover-*.png")},
                                                          QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& info : files) {
        const QString name = info.fileName();
        bool ok = false;
        const int seed = name.mid(6, name.size() - 10).toInt(&ok);
        // Only names this cache writes; anything else in the folder is not ours.
        if (!ok || name != nameOf(seed))
            continue;
        m_entries.append({seed, info.size()});
        m_bytes += info.size();
    }
    trim();
    if (m_bytes > 0)
        Q_EMIT bytesChanged();
}

QString CoverCache::file(int seed) {
    if (m_dir.isEmpty())
        return {};
    load();
    const QString path = pathOf(seed);
    // The desktop asks again for what plays now with every change it hears
    // of; only a change of cover is a new use.
    if (!m_entries.isEmpty() && m_entries.constLast().seed == seed)
        return path;
    bool dropped = false;
    if (const qsizetype at = indexOf(seed); at >= 0) {
        if (touch(path)) {
            m_entries.move(at, m_entries.size() - 1);
            return path;
        }
        // Removed behind our back: it is painted again below.
        m_bytes -= m_entries[at].size;
        m_entries.removeAt(at);
        dropped = true;
    }

    QImage image(kCoverSide, kCoverSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        CoverPainter(seed, false).paint(painter, kCoverSide, kCoverSide);
    }
    QSaveFile out(path);
    if (!QDir().mkpath(m_dir) || !out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") ||
        !out.commit()) {
        qCWarning(lcCovers) << "cannot write the cover" << path;
        if (dropped)
            Q_EMIT bytesChanged();
        return {};
    }
    // The file's time on the same clock as a later touch, so the order of
    // use survives a restart to the millisecond.
    touch(path);
    const qint64 size = QFileInfo(path).size();
    m_entries.append({seed, size});
    m_bytes += size;
    trim();
    Q_EMIT bytesChanged();
    return path;
}

void CoverCache::trim() {
    while (m_bytes > m_maxBytes && m_entries.size() > 1) {
        const Entry oldest = m_entries.takeFirst();
        m_bytes -= oldest.size;
        const QString path = pathOf(oldest.seed);
        if (!QFile::remove(path) && QFileInfo::exists(path))
            qCWarning(lcCovers) << "cannot remove the cover" << path;
    }
}
