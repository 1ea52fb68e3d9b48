/*
 * Parses the address strictly, so a malformed or hostless one is refused before the desktop sees
 * it.
 */
#include "urlopener.h"

#include <QDesktopServices>
#include <QUrl>

bool UrlOpener::open(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    return QDesktopServices::openUrl(url);
}
