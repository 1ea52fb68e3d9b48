/*
 * Cuts the first grapheme cluster from a text and upper-cases it; empty text stays empty.
 */
#include "graphemes.h"

#include <QTextBoundaryFinder>

QString Graphemes::initial(const QString& text) {
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper();
}
