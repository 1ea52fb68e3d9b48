#include "controller/appcontroller.h"
#include "coverart.h"
#include "coverpainter.h"
#include "tavunetheme.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtMath>

#include <cmath>
#include <memory>

namespace {

constexpr QRgb kHole = 0xFF25202E;
constexpr QRgb kGradientEnd = 0xFF15151D;

// A cover drawn by the painter alone, at `dpr` device pixels per logical one.
QImage render(int seed, bool hero, double w, double h, double dpr = 1) {
    QImage image(int(std::lround(w * dpr)), int(std::lround(h * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    CoverPainter(seed, hero).paint(p, w, h);
    p.end();
    return image;
}

// The pixel under a logical point.
QRgb at(const QImage& image, QPointF logical) {
    const double dpr = image.devicePixelRatio();
    return image.pixel(int(std::floor(logical.x() * dpr)), int(std::floor(logical.y() * dpr)));
}

// The darkest pixel of the 3 × 3 logical square at `from`: the faint dots
// only ever lighten, so it shows the ground beneath them.
QRgb darkest(const QImage& image, QPointF from) {
    QRgb best = 0xFFFFFFFF;
    const double dpr = image.devicePixelRatio();
    for (int y = int(from.y() * dpr); y < int((from.y() + 3) * dpr); ++y)
        for (int x = int(from.x() * dpr); x < int((from.x() + 3) * dpr); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) + qGreen(c) + qBlue(c) < qRed(best) + qGreen(best) + qBlue(best))
                best = c;
        }
    return best;
}

bool near(QRgb actual, QRgb expected, int tolerance) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance &&
           std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

QString hex(QRgb c) {
    return QStringLiteral("#%1").arg(c, 8, 16, QLatin1Char('0'));
}

// Where a point of the disc's own system lands: the disc is tilted by −0.45
// and squashed to 0.82 of its height about the centre of the area.
QPointF discPoint(double w, double h, QPointF local) {
    const double x = local.x();
    const double y = local.y() * 0.82;
    return {w / 2 + x * std::cos(-0.45) - y * std::sin(-0.45),
            h / 2 + x * std::sin(-0.45) + y * std::cos(-0.45)};
}

// Coverage of a disc of radius r blurred by a Gaussian of sigma s, at
// distance d from its centre, by summing the Gaussian over the disc.
double blurredDisc(double r, double s, double d) {
    const double step = s / 20;
    double sum = 0;
    for (double x = -r; x <= r; x += step)
        for (double y = -r; y <= r; y += step)
            if (x * x + y * y <= r * r)
                sum += std::exp(-((x - d) * (x - d) + y * y) / (2 * s * s));
    return sum * step * step / (2 * M_PI * s * s);
}

} // namespace

// A window made from QML text over the views of Tavune.Ui.
class ViewWindow {
public:
    explicit ViewWindow(const QByteArray& qml) {
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Tavune.Ui\n" + qml, QUrl());
        m_root.reset(component.create());
        m_error = component.errorString();
    }

    [[nodiscard]] QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(m_root.get()); }
    [[nodiscard]] const QString& error() const { return m_error; }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_root;
    QString m_error;
};

class TestCoverArt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        tavuneTheme();
        // The shared views reach the controller through its singleton type.
        controllerProvider::registerTypes();
    }

    void seedChoosesPaletteAndMotif_data() {
        QTest::addColumn<int>("seed");
        QTest::addColumn<QRgb>("dark");
        QTest::addColumn<QRgb>("light");
        QTest::addColumn<int>("motif");
        QTest::newRow("99: blue, disc") << 99 << 0xFF26344Du << 0xFF8BBCE8u << 0;
        QTest::newRow("100: pink, rings") << 100 << 0xFF5B355Cu << 0xFFE4A0D5u << 1;
        QTest::newRow("101: olive, squares") << 101 << 0xFF454630u << 0xFFDADD9Cu << 2;
        QTest::newRow("0: violet, disc") << 0 << 0xFF322B64u << 0xFFB69FEDu << 0;
        QTest::newRow("7: green, rings") << 7 << 0xFF264239u << 0xFFA8DBAAu << 1;
        QTest::newRow("2: red, squares") << 2 << 0xFF65352Eu << 0xFFEE9A79u << 2;
        QTest::newRow("-7: olive, squares") << -7 << 0xFF454630u << 0xFFDADD9Cu << 2;
    }

    void seedChoosesPaletteAndMotif() {
        QFETCH(int, seed);
        QFETCH(QRgb, dark);
        QFETCH(QRgb, light);
        QFETCH(int, motif);
        const double w = 200;
        const double e = 200;
        const QImage image = render(seed, false, w, w, 2);

        // The background starts at the dark colour in the top-left corner
        // (clear of dot 0, which may sit at the corner) and ends in the
        // fixed dark grey at the bottom right.
        const QRgb corner = darkest(image, {0, 0});
        QVERIFY2(near(corner, dark, 2), qPrintable(hex(corner)));
        const QRgb end = darkest(image, {w - 3, w - 3});
        QVERIFY2(near(end, kGradientEnd, 2), qPrintable(hex(end)));

        switch (motif) {
        case 0: {
            // The label's gradient passes through the light colour halfway
            // out, along both axes of the tilted disc; the spindle hole is
            // in the middle.
            const double m = 0.13 * e;
            for (const QPointF local : {QPointF(m / 2, 0), QPointF(0, m / 2), QPointF(-m / 2, 0)}) {
                const QRgb label = at(image, discPoint(w, w, local));
                QVERIFY2(near(label, light, 10), qPrintable(hex(label)));
            }
            const QRgb hole = at(image, {w / 2, w / 2});
            QVERIFY2(near(hole, kHole, 12), qPrintable(hex(hole)));
            break;
        }
        case 1: {
            // The smallest ring, drawn last, is the pure light colour.
            const QPointF ring(w / 2 + 0.1 * e, w / 2 + 0.09 * e);
            QVERIFY2(near(at(image, ring), light, 6), qPrintable(hex(at(image, ring))));
            break;
        }
        default: {
            // The smallest square, turned by 45 degrees, is the light colour
            // in the middle of each side.
            const double s = 0.08 * e;
            const QPointF side(w / 2 + s * M_SQRT1_2, w / 2 + s * M_SQRT1_2);
            QVERIFY2(near(at(image, side), light, 6), qPrintable(hex(at(image, side))));
            break;
        }
        }

        const auto [paletteDark, paletteLight] = CoverPainter::palette(seed);
        QCOMPARE(paletteDark.rgba(), dark);
        QCOMPARE(paletteLight.rgba(), light);
        QCOMPARE(int(CoverPainter::motif(seed)), motif);
    }

    void dotsOfSeedZeroSitWhereTheyShould_data() {
        QTest::addColumn<int>("dot");
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("dot 0") << 0 << QPointF(0, 0);
        QTest::newRow("dot 1") << 1 << QPointF(72.277227722772, 28.155339805825);
        QTest::newRow("dot 2") << 2 << QPointF(44.554455445545, 56.310679611650);
    }

    void dotsOfSeedZeroSitWhereTheyShould() {
        QFETCH(int, dot);
        QFETCH(QPointF, centre);
        const QPointF computed = CoverPainter::dot(0, dot, 100, 100);
        QVERIFY(std::abs(computed.x() - centre.x()) < 1e-9);
        QVERIFY(std::abs(computed.y() - centre.y()) < 1e-9);

        // Seed 6 has the same palette and motif as seed 0 and dots elsewhere,
        // so the two pictures differ only where the dots of either are.
        for (int i = 0; i < 45; ++i)
            QVERIFY(QLineF(CoverPainter::dot(6, i, 100, 100), centre).length() > 3);
        const double dpr = 8;
        const QImage zero = render(0, false, 100, 100, dpr);
        const QImage six = render(6, false, 100, 100, dpr);
        const auto brighter = [&](QPointF p) {
            const QRgb a = at(zero, p);
            const QRgb b = at(six, p);
            return qRed(a) + qGreen(a) + qBlue(a) - (qRed(b) + qGreen(b) + qBlue(b));
        };
        // A white dot of radius 0.6 at alpha 0.08 lightens its centre...
        const QPointF inside(std::min(centre.x() + 0.06, 99.9), std::min(centre.y() + 0.06, 99.9));
        QVERIFY2(brighter(inside) >= 6, qPrintable(QString::number(brighter(inside))));
        // ...and nothing a logical pixel away from it.
        for (const QPointF off : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
            const QPointF p = centre + off;
            if (p.x() < 0 || p.y() < 0)
                continue;
            QCOMPARE(brighter(p), 0);
        }
    }

    void heroIsTheDiscAloneOnATransparentGround() {
        const double e = 100;
        const QImage hero = render(99, true, e, e);
        const QImage full = render(99, false, e, e);
        // Beyond the glow's reach (its radius and three sigmas of blur, in
        // the disc's own system) nothing is drawn at all.
        const double reach = (0.37 + 3 * 0.08) * e + 1;
        int outside = 0;
        for (int y = 0; y < hero.height(); ++y)
            for (int x = 0; x < hero.width(); ++x) {
                const double dx = x + 0.5 - e / 2;
                const double dy = y + 0.5 - e / 2;
                // Back into the disc's system: untilt, then unsquash.
                const double lx = dx * std::cos(0.45) - dy * std::sin(0.45);
                const double ly = (dx * std::sin(0.45) + dy * std::cos(0.45)) / 0.82;
                if (std::hypot(lx, ly) > reach) {
                    ++outside;
                    QCOMPARE(qAlpha(hero.pixel(x, y)), 0);
                }
            }
        QVERIFY(outside > 1000);
        for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99)}) {
            QCOMPARE(qAlpha(hero.pixel(corner)), 0);
            QCOMPARE(qAlpha(full.pixel(corner)), 255);
        }
        // The disc itself is the full cover's disc.
        QVERIFY(near(hero.pixel(50, 50), kHole, 12));
        QVERIFY(near(hero.pixel(50, 50), full.pixel(50, 50), 12));
    }

    void glowIsAGaussianBlurOfTheDisc_data() {
        QTest::addColumn<double>("distance");
        QTest::newRow("at the edge") << 0.37;
        QTest::newRow("one sigma out") << 0.45;
        QTest::newRow("two sigmas out") << 0.53;
        QTest::newRow("three sigmas out") << 0.61;
    }

    void glowIsAGaussianBlurOfTheDisc() {
        QFETCH(double, distance);
        // Along the disc's long axis, beyond the grooves, only the glow
        // shows: light at alpha 0.18 times the blurred circle.
        // A wide area, so the far tail of the glow is still inside it.
        const double e = 400;
        const QImage hero = render(99, true, 2 * e, e);
        const double expected = 255 * 0.18 * blurredDisc(0.37 * e, 0.08 * e, distance * e);
        const QRgb pixel = at(hero, discPoint(2 * e, e, {distance * e, 0}));
        QVERIFY2(
            std::abs(qAlpha(pixel) - expected) <= 2,
            qPrintable(QStringLiteral("alpha %1, expected %2").arg(qAlpha(pixel)).arg(expected)));
    }

    void negativeSeedDrawsAValidCover() {
        QCOMPARE(CoverPainter::wrap(-7, 6), 5);
        QCOMPARE(CoverPainter::wrap(-7, 3), 2);
        QCOMPARE(CoverPainter::dot(-7, 0, 101, 103), QPointF(94, 96));

        // Seed 5 has the same palette and motif; only the dots may differ.
        const QImage negative = render(-7, false, 100, 100);
        const QImage five = render(5, false, 100, 100);
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                QCOMPARE(qAlpha(negative.pixel(x, y)), 255);
                if (negative.pixel(x, y) != five.pixel(x, y))
                    ++differing;
            }
        // 2 × 45 dots, each touching at most four pixels.
        QVERIFY2(differing > 0 && differing <= 360, qPrintable(QString::number(differing)));
    }

    void wideAreaCentresTheMotifAtTheShorterSide() {
        const QImage image = render(99, false, 200, 100);
        QVERIFY(near(at(image, {100, 50}), kHole, 12));
        const QPointF label = discPoint(200, 100, {0.13 * 100 / 2, 0});
        QVERIFY(near(at(image, label), 0xFF8BBCE8, 10));
        // The background and the dots still cover the whole area.
        QVERIFY(near(darkest(image, {197, 97}), kGradientEnd, 2));
        QVERIFY(near(darkest(image, {0, 0}), 0xFF26344D, 2));
        int dotsRightOfTheSquare = 0;
        for (int i = 0; i < 45; ++i)
            dotsRightOfTheSquare += CoverPainter::dot(99, i, 200, 100).x() > 150 ? 1 : 0;
        QVERIFY(dotsRightOfTheSquare > 0);
    }

    void repaintOnlyWhenSeedOrHeroDiffer_data() {
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("hero");
        QTest::addColumn<bool>("repaint");
        QTest::newRow("same") << 5 << false << false;
        QTest::newRow("other seed") << 6 << false << true;
        QTest::newRow("hero") << 5 << true << true;
    }

    void repaintOnlyWhenSeedOrHeroDiffer() {
        QFETCH(int, seed);
        QFETCH(bool, hero);
        QFETCH(bool, repaint);
        QCOMPARE(CoverPainter(seed, hero).shouldRepaint(CoverPainter(5, false)), repaint);

        // The view: a cover on screen paints again only when told something new.
        const ViewWindow shown("Window { width: 120; height: 120; visible: true; color: 'black'\n"
                               "  CoverArt { objectName: 'cover'; size: 84; seed: 5 } }");
        QVERIFY2(shown.window(), qPrintable(shown.error()));
        QQuickWindow* window = shown.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->grabWindow();
        const int before = CoverArt::paintCount();
        auto* cover = window->findChild<QQuickItem*>(QStringLiteral("cover"));
        cover->setProperty("seed", seed);
        cover->setProperty("hero", hero);
        window->grabWindow();
        QCOMPARE(CoverArt::paintCount() > before, repaint);
    }

    // A cover that is not shown is not drawn; it is drawn, as it is now,
    // once shown, and hiding it again draws nothing.
    void aHiddenCoverIsDrawnWhenShown() {
        const ViewWindow shown("Window { width: 100; height: 100; visible: true; color: '#000000'\n"
                               "  Item { objectName: 'box'; visible: false\n"
                               "    CoverArt { objectName: 'cover'; size: 90; seed: 3 } } }");
        QVERIFY2(shown.window(), qPrintable(shown.error()));
        QQuickWindow* window = shown.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* box = window->findChild<QQuickItem*>(QStringLiteral("box"));
        auto* cover = window->findChild<QQuickItem*>(QStringLiteral("cover"));
        const auto centre = [window] {
            const QImage shot = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
            return shot.pixel(shot.width() * 45 / 100, shot.height() * 45 / 100);
        };
        const int before = CoverArt::paintCount();
        QCOMPARE(centre(), 0xFF000000u);
        cover->setProperty("seed", 4);
        QCOMPARE(centre(), 0xFF000000u);
        QCOMPARE(CoverArt::paintCount(), before);

        box->setVisible(true);
        const QRgb seen = centre();
        QCOMPARE(CoverArt::paintCount(), before + 1);
        // What a cover of seed 4 shows there.
        const ViewWindow reference(
            "Window { width: 100; height: 100; visible: true; color: '#000000'\n"
            "  CoverArt { size: 90; seed: 4 } }");
        QVERIFY(QTest::qWaitForWindowExposed(reference.window()));
        const QImage expected =
            reference.window()->grabWindow().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(seen, expected.pixel(expected.width() * 45 / 100, expected.height() * 45 / 100));

        const int shownOnce = CoverArt::paintCount();
        box->setVisible(false);
        QCOMPARE(centre(), 0xFF000000u);
        box->setVisible(true);
        QCOMPARE(centre(), seen);
        QCOMPARE(CoverArt::paintCount(), shownOnce);
    }

    void coverIsClippedToRoundedCorners() {
        const ViewWindow shown("Window { width: 100; height: 100; visible: true; color: '#000000'\n"
                               "  CoverArt { x: 0; y: 0; size: 90; seed: 99 } }");
        QVERIFY2(shown.window(), qPrintable(shown.error()));
        QQuickWindow* window = shown.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage shot = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
        const double dpr = shot.width() / 100.0;
        const auto px = [&](double x, double y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
        // Outside the curve of radius 12 the window shows through...
        QCOMPARE(px(0.5, 0.5), 0xFF000000u);
        QCOMPARE(px(1, 3), 0xFF000000u);
        QCOMPARE(px(89.5, 89.5), 0xFF000000u);
        // ...inside it, and along the straight edges, the cover does.
        QVERIFY(px(6, 6) != 0xFF000000u);
        QVERIFY(px(45, 0.5) != 0xFF000000u);
        QVERIFY(px(0.5, 45) != 0xFF000000u);
    }

    // The hero card's ground, drawn in a window at two sizes: the gradient
    // runs from corner to corner of the size it has now (not a picture of
    // the last size stretched), inside a border, with the window showing
    // through beyond the rounded corners.
    void heroGroundFollowsItsSize() {
        const ViewWindow shown("Window { width: 420; height: 260; visible: true; color: '#000000'\n"
                               "  HeroGround { objectName: 'ground'; width: 400; height: 120 } }");
        QVERIFY2(shown.window(), qPrintable(shown.error()));
        QQuickWindow* window = shown.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* ground = window->findChild<QQuickItem*>(QStringLiteral("ground"));
        for (const QSizeF size : {QSizeF(400, 120), QSizeF(200, 240)}) {
            ground->setSize(size);
            const QImage shot = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
            const double dpr = shot.width() / 420.0;
            const auto px = [&](double x, double y) {
                return shot.pixel(int(x * dpr), int(y * dpr));
            };
            const double w = size.width();
            const double h = size.height();
            // The colour of the gradient at (x, y): stops at 0, 0.55 and 1
            // along the line from the top-left to the bottom-right corner.
            const auto expected = [&](double x, double y) {
                const double t = (x * w + y * h) / (w * w + h * h);
                const QColor a(t < 0.55 ? 0x3A2A55 : 0x1E1730);
                const QColor b(t < 0.55 ? 0x1E1730 : 0x111018);
                const double f = t < 0.55 ? t / 0.55 : (t - 0.55) / 0.45;
                const auto mix = [f](int u, int v) { return int(std::lround(u + (v - u) * f)); };
                return qRgb(mix(a.red(), b.red()), mix(a.green(), b.green()),
                            mix(a.blue(), b.blue()));
            };
            for (const QPointF at : {QPointF(w * 0.9, h * 0.2), QPointF(w * 0.2, h * 0.8),
                                     QPointF(w * 0.5, h * 0.5), QPointF(30, 30)})
                QVERIFY2(near(px(at.x(), at.y()), expected(at.x(), at.y()), 3),
                         qPrintable(QStringLiteral("%1 x %2 at (%3, %4)")
                                        .arg(w)
                                        .arg(h)
                                        .arg(at.x())
                                        .arg(at.y())));
            // The border along the straight edges.
            QVERIFY(near(px(w / 2, 0.5), 0xFF2E2640, 3));
            QVERIFY(near(px(0.5, h / 2), 0xFF2E2640, 3));
            // Beyond the rounded corners and the card, the window.
            QCOMPARE(px(1, 1), 0xFF000000u);
            QCOMPARE(px(w - 1.5, h - 1.5), 0xFF000000u);
            QCOMPARE(px(w + 5, h / 2), 0xFF000000u);
        }
    }
};

QTEST_MAIN(TestCoverArt)
#include "tst_coverart.moc"
