#include "support/await.h"
#include "support/controllerharness.h"

#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

const QString kCheckSpace =
    QStringLiteral("Не удалось выполнить действие. Проверь свободное место и попробуй снова.");

// No file of this process may grow while it lives: every write of the store
// fails as it does on a full disk, while reading goes on.
class FullDisk {
public:
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit full = m_saved;
        full.rlim_cur = 1;
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FullDisk() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

} // namespace

// The disk fills up under a running player: what the listener does fails
// with the notice, what was stored stays, the music goes on, and once there
// is space again the player works as before.
class TestDiskFull : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFullDiskFailsSafely() {
        ControllerHarness harness;
        AppController* c = &harness.start();
        QVERIFY(c->demo);
        const QString stored = c->tracks[1].id(), failed = c->tracks[2].id(),
                      later = c->tracks[3].id();
        c->startToggleLike(c->visibleTracks(), stored);
        QTRY_VERIFY(c->latest(c->tracks[1]).liked());
        QTRY_VERIFY(!c->syncing);

        await(c->playTrack(c->tracks[0]));
        QTRY_VERIFY_WITH_TIMEOUT(c->playing && c->position > 0.2, 10000);

        {
            FullDisk full;
            c->message.clear();
            c->startToggleLike(c->visibleTracks(), failed);
            QTRY_COMPARE(c->message, kCheckSpace);
            c->message.clear();
            const qsizetype mixes = c->mixes.size();
            c->startCreateMix("На полном диске");
            QTRY_COMPARE(c->message, kCheckSpace);
            QCOMPARE(c->mixes.size(), mixes);

            // The track plays on, its listening checkpoints failing quietly.
            const double before = c->position;
            QTRY_VERIFY_WITH_TIMEOUT(c->position > before + 1.5, 10000);
            QVERIFY(c->playing);
        }

        // Space again: the next operations work.
        c->message.clear();
        c->startToggleLike(c->visibleTracks(), later);
        c->startCreateMix("Снова есть место");
        QTRY_COMPARE(c->mixes.last().name(), QStringLiteral("Снова есть место"));
        QTRY_VERIFY(c->latest(c->tracks[3]).liked());
        QVERIFY2(c->message != kCheckSpace, qPrintable(c->message));

        // A restart finds everything stored before and after.
        c = &harness.start();
        QCOMPARE(c->message, QString());
        const auto liked = [&](const QString& id) {
            return std::any_of(c->tracks.cbegin(), c->tracks.cend(),
                               [&](const Track& t) { return t.id() == id && t.liked(); });
        };
        QVERIFY(liked(stored));
        QVERIFY(liked(later));
        QCOMPARE(c->mixes.last().name(), QStringLiteral("Снова есть место"));
        QVERIFY(std::none_of(c->mixes.cbegin(), c->mixes.cend(),
                             [](const Mix& m) { return m.name() == u"На полном диске"; }));
        harness.stop();
    }

    // Each change of track first stores the listening of the one left; on a
    // full disk that fails, and the change goes on: one notice, the next
    // track plays, and the listening is stored once there is space.
    void aFullDiskDoesNotStopTheMusic() {
        ControllerHarness harness;
        AppController* c = &harness.start();
        c->ticker.stop();
        await(c->playTrack(c->tracks[0], c->tracks));
        QTRY_VERIFY_WITH_TIMEOUT(c->playing && c->position > 0.2, 10000);
        const QString left = *c->eventId;
        c->listened = 12;
        {
            FullDisk full;
            c->message.clear();
            await(c->next());
            QCOMPARE(c->current->id(), c->tracks[1].id());
            QCOMPARE(c->message, kCheckSpace);
            QTRY_VERIFY_WITH_TIMEOUT(c->playing && c->position > 0.2, 10000);
            c->message.clear();
            c->listened = 5;
            await(c->next());
            QCOMPARE(c->current->id(), c->tracks[2].id());
            QCOMPARE(c->message, QString()); // told once
        }
        c->listened = 3;
        await(c->_checkpoint());
        c = &harness.start();
        QVERIFY(c->events.contains(left));
        harness.stop();
    }
};

QTEST_GUILESS_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
