/*
 * Turns changes of a cover's properties into repaints and draws it through a CoverPainter held by
 * value. Seed and hero changes go through replacePainter, while a new size repaints through the
 * base class's geometry change. The drawing itself comes later, when the scene graph calls paint.
 */
#include "coverart.h"

#include <QPainter>
#include <QPainterPath>

#include <atomic>

namespace {
std::atomic<int> g_paints{0};
}

CoverArt::CoverArt(QQuickItem* parent)
    : PaintedTexture(parent) {}

void CoverArt::replacePainter(const CoverPainter& next) {
    // Compared before the assignment below, which overwrites the old state.
    const bool changed = next.shouldRepaint(m_painter);
    m_painter = next;
    if (changed)
        repaint();
}

void CoverArt::setSeed(int seed) {
    if (seed == m_painter.seed())
        return;
    replacePainter(CoverPainter(seed, m_painter.hero()));
    Q_EMIT seedChanged();
}

void CoverArt::setHero(bool hero) {
    if (hero == m_painter.hero())
        return;
    replacePainter(CoverPainter(m_painter.seed(), hero));
    Q_EMIT heroChanged();
}

void CoverArt::setCoverSize(qreal size) {
    if (size == m_size)
        return;
    m_size = size;
    if (size >= 0) {
        setImplicitSize(size, size);
        setSize(QSizeF(size, size));
    }
    Q_EMIT sizeChanged();
}

void CoverArt::paint(QPainter& painter, double w, double h) {
    ++g_paints;
    m_painter.paint(painter, w, h);
    if (m_painter.hero())
        return;
    // Cut the corners out of what was drawn, with soft edges.
    QPainterPath corners;
    // Odd-even filling covers only what lies between the rectangle and the rounded one, so
    // DestinationOut erases the corners and keeps the middle.
    corners.setFillRule(Qt::OddEvenFill);
    corners.addRect(QRectF(0, 0, w, h));
    corners.addRoundedRect(QRectF(0, 0, w, h), kCornerRadius, kCornerRadius);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(corners, Qt::black);
    painter.restore();
}

int CoverArt::paintCount() {
    return g_paints.load();
}
