#include "paintedtexture.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <cmath>
#include <memory>

namespace {

// Holds the texture it shows; a new picture replaces the old one.
class PictureNode : public QSGSimpleTextureNode {
public:
    void show(std::unique_ptr<QSGTexture> texture) {
        setTexture(texture.get());
        m_texture = std::move(texture);
    }

private:
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

PaintedTexture::PaintedTexture(QQuickItem* parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void PaintedTexture::repaint() {
    m_dirty = true;
    update();
}

void PaintedTexture::geometryChange(const QRectF& next, const QRectF& last) {
    QQuickItem::geometryChange(next, last);
    if (next.size() != last.size())
        repaint();
}

void PaintedTexture::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged)
        repaint();
    // Shown again with a picture still to draw.
    else if (change == ItemVisibleHasChanged && value.boolValue && m_dirty)
        update();
}

QSGNode* PaintedTexture::updatePaintNode(QSGNode* old, UpdatePaintNodeData* /*data*/) {
    auto* node = static_cast<PictureNode*>(old);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    // Nothing to show, or not shown: no picture is drawn or kept. (A hidden
    // view is still asked for its node, and a texture that is never drawn
    // keeps its picture: the home page's hidden tiles held 4.5 MB that way.)
    // It is drawn when the view is shown again.
    if (pixels.isEmpty() || !isVisible()) {
        delete node;
        m_dirty = true;
        return nullptr;
    }
    if (!node) {
        node = new PictureNode;
        node->setFiltering(QSGTexture::Linear);
        m_dirty = true;
    }
    if (m_dirty) {
        QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter, width(), height());
        }
        node->show(std::unique_ptr<QSGTexture>(
            window()->createTextureFromImage(picture, QQuickWindow::TextureHasAlphaChannel)));
        m_dirty = false;
    }
    node->setRect(boundingRect());
    return node;
}
