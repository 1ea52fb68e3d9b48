#pragma once

#include <QQuickItem>

class QPainter;

// A view drawn whole with QPainter into a picture that is handed to the
// scene graph as a texture and then let go. QQuickPaintedItem keeps its
// picture beside the texture for partial updates; a view that only ever
// draws itself whole holds one copy this way.
//
// The picture is drawn again at the next frame after repaint(), when the
// view's size changes, when it moves to a screen of another pixel ratio, or
// when it is shown again: a view that is not shown holds no picture.
class PaintedTexture : public QQuickItem {
    Q_OBJECT

public:
    explicit PaintedTexture(QQuickItem* parent = nullptr);

    // Asks for the picture to be drawn again at the next frame.
    void repaint();

protected:
    // Draws the whole picture, `w` by `h` logical pixels, on a transparent
    // ground with antialiasing on. Called on the scene graph's thread while
    // the UI thread waits, so it may read the view's state.
    virtual void paint(QPainter& painter, double w, double h) = 0;

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& next, const QRectF& last) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    bool m_dirty = true;
};
