#include "covercache.h"
#include "models/helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <memory>

namespace {

// Marks a restart in a list of uses: the cache is made anew over its folder.
constexpr int kRestart = -1;

} // namespace

// The media controls' covers in a real folder: what stays under the bound,
// in this run and across a restart.
class TestCoverCache : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    // The size of each seed's file, as the cache writes it.
    QHash<int, qint64> m_sizes;

    qint64 sizeOf(int seed) {
        if (!m_sizes.contains(seed)) {
            CoverCache scratch(m_scratch.path());
            m_sizes.insert(seed, QFileInfo(scratch.file(seed)).size());
        }
        return m_sizes.value(seed);
    }

private Q_SLOTS:
    void theLeastRecentlyUsedGoFirst_data() {
        QTest::addColumn<QList<int>>("uses");
        QTest::addColumn<bool>("unboundedBeforeRestart");
        // What stays, least recently used first gone.
        QTest::addColumn<QList<int>>("kept");

        QTest::newRow("under the bound") << QList<int>{1, 2, 3} << false << QList<int>{1, 2, 3};
        QTest::newRow("past the bound")
            << QList<int>{1, 2, 3, 4, 5} << false << QList<int>{3, 4, 5};
        QTest::newRow("a used cover outlives an older unused one")
            << QList<int>{1, 2, 3, 1, 4} << false << QList<int>{1, 3, 4};
        QTest::newRow("the order of use outlives a restart")
            << QList<int>{1, 2, 3, kRestart, 1, 4} << false << QList<int>{1, 3, 4};
        QTest::newRow("a folder over the bound is trimmed at start")
            << QList<int>{1, 2, 3, 1, 4, 5, kRestart} << true << QList<int>{4, 5};
    }

    void theLeastRecentlyUsedGoFirst() {
        QFETCH(QList<int>, uses);
        QFETCH(bool, unboundedBeforeRestart);
        QFETCH(QList<int>, kept);
        qint64 keptBytes = 0;
        for (const int seed : kept)
            keptBytes += sizeOf(seed);
        qint64 smallest = sizeOf(kept.first());
        for (const int seed : uses)
            if (seed != kRestart)
                smallest = std::min(smallest, sizeOf(seed));
        // Some room to spare, so that covers of slightly different sizes
        // fill the folder in the same steps; never room for one more.
        const qint64 bound = keptBytes + smallest - 1;

        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("covers"));
        const auto make = [&](qint64 maxBytes) {
            auto cache = std::make_unique<CoverCache>(folder, maxBytes);
            cache->load();
            return cache;
        };
        std::unique_ptr<CoverCache> cache =
            make(unboundedBeforeRestart ? CoverCache::defaultMaxBytes : bound);
        for (const int seed : uses) {
            if (seed == kRestart) {
                cache.reset();
                cache = make(bound);
                continue;
            }
            const QString file = cache->file(seed);
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        }

        QSet<QString> expected;
        for (const int seed : kept)
            expected.insert(QStringLiteral("cover-%1.png").arg(seed));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(QSet<QString>(files.cbegin(), files.cend()), expected);
        QCOMPARE(cache->bytes(), keptBytes);
    }

    // The first use lists the folder, so a cache made over covers of an
    // earlier run knows their size before it paints anything.
    void theSizeCountsWhatEarlierRunsLeft() {
        QTemporaryDir root;
        {
            CoverCache earlier(root.path());
            earlier.file(1);
            earlier.file(2);
        }
        CoverCache cache(root.path());
        QCOMPARE(cache.bytes(), 0);
        cache.load();
        QCOMPARE(cache.bytes(), sizeOf(1) + sizeOf(2));
        QCOMPARE(cache.sizeText(), fileSize(cache.bytes()));
    }
};

QTEST_MAIN(TestCoverCache)
#include "tst_covercache.moc"
