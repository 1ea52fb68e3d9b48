/*
 * Paints the hero card's gradient and border, and repaints when the border width changes.
 */
#include "heroground.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

void HeroGround::setBorderWidth(qreal width) {
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    repaint();
    Q_EMIT borderWidthChanged();
}

void HeroGround::paint(QPainter& painter, double w, double h) {
    // The border's line runs along the middle of its width, inside the view.
    const double b = m_borderWidth / 2;
    QPainterPath card;
    // With a border of 1, b is 0.5, so the stroke covers 0 to 1 and stays inside the picture.
    card.addRoundedRect(QRectF(b, b, w - 2 * b, h - 2 * b), kCornerRadius, kCornerRadius);
    QLinearGradient fill(0, 0, w, h);
    fill.setColorAt(0, QColor(0x3A, 0x2A, 0x55));
    fill.setColorAt(0.55, QColor(0x1E, 0x17, 0x30));
    fill.setColorAt(1, QColor(0x11, 0x10, 0x18));
    painter.fillPath(card, fill);
    // A QPen of width 0 would still draw a one-pixel line.
    if (m_borderWidth > 0)
        painter.strokePath(card, QPen(QColor(0x2E, 0x26, 0x40), m_borderWidth));
}
