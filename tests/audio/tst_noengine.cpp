#include "support/await.h"
#include "support/controllerharness.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kNoEngine = QStringLiteral(
    "Аудиодвижок не запустился: без библиотеки libmpv музыка не играет. Установи пакет libmpv2.");

} // namespace

// The player on a machine where libmpv cannot be loaded (CTest points
// TAVUNE_LIBMPV at a file that does not exist): it says so, and nothing
// pretends to play or counts listening.
class TestNoEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingClaimsToPlay() {
        ControllerHarness h;
        AppController& c = h.start();
        c.ticker.stop();
        c.audio->player()->startEngine();
        QTRY_COMPARE(c.message, kNoEngine);
        c.message.clear();

        await(c.playTrack(c.tracks[0]));
        QTRY_COMPARE(c.message, kNoEngine);
        QVERIFY(!c.playing);
        await(c.togglePlay());
        QVERIFY(!c.audio->player()->state().playing);
        for (int i = 0; i < 3; ++i)
            c.tick();
        QCOMPARE(c.listened, 0.0);
        h.stop();
    }
};

QTEST_GUILESS_MAIN(TestNoEngine)
#include "tst_noengine.moc"
