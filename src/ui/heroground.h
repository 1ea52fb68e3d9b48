#pragma once

#include "paintedtexture.h"

#include <QtQml/qqmlregistration.h>

// The ground of the home page's hero card: a card with rounded corners of
// radius 24, filled with a dark lilac gradient from its top-left to its
// bottom-right corner, and a thin border.
class HeroGround : public PaintedTexture {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY borderWidthChanged)

public:
    static constexpr qreal kCornerRadius = 24;

    using PaintedTexture::PaintedTexture;

    [[nodiscard]] qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);

Q_SIGNALS:
    void borderWidthChanged();

protected:
    void paint(QPainter& painter, double w, double h) override;

private:
    qreal m_borderWidth = 1;
};
