#pragma once

// What the client's sources share: httpclient.cpp (send and its steps, and
// the exchange over Qt's connections) and http1.cpp (the exchange on a
// connection of its own).

#include "net/httpclient.h"

// One answer as an exchange read it, before it is decoded.
struct HttpClient::Hop {
    int status = 0;
    // Set for a redirect that says where to.
    QByteArray location;
    QByteArray contentType;
    std::optional<qint64> contentLength;
    // The body (empty when it went to the sink).
    QByteArray body;
    qint64 written = 0;
    bool stoppedAtHeaders = false;
};

namespace http {

inline bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

inline bool isHttps(const QUrl& url) {
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

} // namespace http
