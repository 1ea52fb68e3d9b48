#pragma once

#include <QColor>
#include <QPointF>

#include <utility>

class QPainter;

// Draws a generated cover from its seed: the same seed always gives the same
// picture. A full cover is a background, one motif (disc, rings or squares)
// and a scatter of faint dots; a hero cover is the disc alone on a
// transparent ground.
class CoverPainter {
public:
    enum class Motif { Disc = 0, Rings = 1, Squares = 2 };

    CoverPainter(int seed, bool hero)
        : m_seed(seed)
        , m_hero(hero) {}

    [[nodiscard]] int seed() const { return m_seed; }
    [[nodiscard]] bool hero() const { return m_hero; }

    // Paints the area (0, 0, w, h), in logical pixels, of `painter`.
    void paint(QPainter& painter, double w, double h) const;

    // A painter that drew differently from this one must draw again.
    [[nodiscard]] bool shouldRepaint(const CoverPainter& last) const {
        return last.m_seed != m_seed || last.m_hero != m_hero;
    }

    // The remainder in 0 … n−1, also for a negative value.
    [[nodiscard]] static int wrap(long long value, int n);
    // The (dark, light) pair of a seed.
    [[nodiscard]] static std::pair<QColor, QColor> palette(int seed);
    [[nodiscard]] static Motif motif(int seed) { return Motif(wrap(seed, 3)); }
    // Centre of dot i of 45 in a w × h area.
    [[nodiscard]] static QPointF dot(int seed, int i, double w, double h);
    // Channel-wise interpolation on fractions of 255, clamped, no linearisation.
    [[nodiscard]] static QColor lerp(const QColor& a, const QColor& b, double t);

private:
    void paintDisc(QPainter& p, double w, double h, double e, const QColor& dark,
                   const QColor& light) const;

    int m_seed;
    bool m_hero;
};
