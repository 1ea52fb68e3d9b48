#pragma once

#include "coverpainter.h"
#include "paintedtexture.h"

#include <QtQml/qqmlregistration.h>

// A generated cover as a view: a square of side `size`, or the box its
// parent gives it when no size is set, clipped to rounded corners (square
// ones for a hero cover). The picture is a pure function of seed, hero and
// size, so it is drawn again only when one of them changes.
class CoverArt : public PaintedTexture {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int seed READ seed WRITE setSeed NOTIFY seedChanged)
    Q_PROPERTY(bool hero READ hero WRITE setHero NOTIFY heroChanged)
    // Negative: none, the cover fills the box it is given.
    Q_PROPERTY(qreal size READ coverSize WRITE setCoverSize RESET resetCoverSize NOTIFY sizeChanged)

public:
    static constexpr qreal kCornerRadius = 12;

    explicit CoverArt(QQuickItem* parent = nullptr);

    [[nodiscard]] int seed() const { return m_painter.seed(); }
    void setSeed(int seed);
    [[nodiscard]] bool hero() const { return m_painter.hero(); }
    void setHero(bool hero);
    // (QQuickItem has size() and setSize() of its own.)
    [[nodiscard]] qreal coverSize() const { return m_size; }
    void setCoverSize(qreal size);
    void resetCoverSize() { setCoverSize(-1); }

    // How many covers were painted in this process, for checking that a
    // view does not redraw what did not change.
    [[nodiscard]] static int paintCount();

Q_SIGNALS:
    void seedChanged();
    void heroChanged();
    void sizeChanged();

protected:
    void paint(QPainter& painter, double w, double h) override;

private:
    void replacePainter(const CoverPainter& next);

    CoverPainter m_painter{0, false};
    qreal m_size = -1;
};
