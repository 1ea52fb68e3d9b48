/*
 * Answers HTTP requests from a table of scripted answers, without opening a connection. A
 * request's verb and path are reduced to a route key, the key selects an answer, and a reply
 * object carrying that answer is returned before it emits anything. The reply then delivers its
 * signals from the event loop, so a caller has to let the loop run. Each reply keeps its own body,
 * so changing the table affects later requests only.
 */
#include "inprocessnetwork.h"

#include <QIODevice>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <cstring>

namespace {

// A reply whose whole answer is known at once; it finishes on the next turn
// of the event loop, as a fast server's would.
class ScriptedReply final : public QNetworkReply {
public:
    ScriptedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request,
                  const ScriptedAnswer& answer, QObject* parent)
        : QNetworkReply(parent)
        , m_body(answer.body) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        // The status travels only in this attribute: no error is set even for a 404, so a listener
        // has to look here.
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer.status);
        if (!answer.contentType.isEmpty())
            setHeader(QNetworkRequest::ContentTypeHeader, answer.contentType);
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Queued so that the caller can connect to the signals first. With this as the context
        // object, the call is dropped if the reply is destroyed before its turn.
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
    }

    // Does nothing once finished, so repeated calls are harmless. Otherwise it sets the error
    // before finished is emitted, so listeners can see it, and discards the unread body.
    void abort() override {
        if (isFinished())
            return;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        m_offset = m_body.size();
        finish();
    }
    [[nodiscard]] bool isSequential() const override { return true; }
    // The base class adds what it holds in its own buffer, such as bytes put back after a peek.
    [[nodiscard]] qint64 bytesAvailable() const override {
        return m_body.size() - m_offset + QIODevice::bytesAvailable();
    }

protected:
    // Copies at most what is left: with 10 bytes, offset 8 and room for 4, it returns 2. With
    // nothing left, 0 means no data for now and -1 means the end, which is reported only after
    // finishing.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>(maxSize, m_body.size() - m_offset);
        if (n <= 0)
            return isFinished() ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }

private:
    // A listener may abort the reply (one that wants the headers only) or
    // be gone once a signal returns: nothing more is emitted after that, as
    // Qt's own replies emit nothing after an abort.
    void deliver() {
        // Becomes null if a listener deletes the reply, so it is tested before any member is
        // touched.
        const QPointer<ScriptedReply> alive(this);
        if (isFinished())
            return;
        Q_EMIT metaDataChanged();
        if (!alive || isFinished())
            return;
        Q_EMIT downloadProgress(m_body.size(), m_body.size());
        if (!alive || isFinished())
            return;
        Q_EMIT readyRead();
        if (!alive || isFinished())
            return;
        finish();
    }
    // The flag is set before the signal, so a listener calling abort from it returns early.
    void finish() {
        setFinished(true);
        Q_EMIT finished();
    }

    QByteArray m_body;
    // Bytes already handed out, from 0 up to the body's size; the body itself is never trimmed.
    qint64 m_offset = 0;
};

} // namespace

// Exact routes are tried first, then patterns for paths containing an id: "GET /api/playlists" is
// P1, "GET /api/playlists/7" is P2. An empty result means no route matched.
QString InProcessNetwork::routeKey(const QByteArray& method, const QString& path) {
    static const QHash<QString, QString> fixed{
        {QStringLiteral("POST /api/auth/login"), QStringLiteral("A1")},
        {QStringLiteral("POST /api/auth/register"), QStringLiteral("A2")},
        {QStringLiteral("GET /api/auth/me"), QStringLiteral("A3")},
        {QStringLiteral("POST /api/auth/logout"), QStringLiteral("A4")},
        {QStringLiteral("GET /api/tracks"), QStringLiteral("T1")},
        {QStringLiteral("GET /api/playlists"), QStringLiteral("P1")},
        {QStringLiteral("POST /api/playlists"), QStringLiteral("P3")},
        {QStringLiteral("GET /api/stats"), QStringLiteral("S1")},
        {QStringLiteral("GET /api/storage"), QStringLiteral("S2")},
        {QStringLiteral("GET /api/offline/embeddings"), QStringLiteral("S3")},
        {QStringLiteral("POST /api/events"), QStringLiteral("E1")},
        {QStringLiteral("GET /api/recommendations"), QStringLiteral("R1")},
        {QStringLiteral("GET /api/discovery/search"), QStringLiteral("D1")},
        {QStringLiteral("POST /api/discovery/resolve"), QStringLiteral("D2")},
        {QStringLiteral("POST /api/discovery/import"), QStringLiteral("D4")},
    };
    const QString key = fixed.value(QString::fromLatin1(method) + u' ' + path);
    if (!key.isEmpty())
        return key;
    if (method == "GET" && path.startsWith(u"/api/playlists/"))
        return QStringLiteral("P2");
    if (method == "GET" && path.startsWith(u"/api/discovery/audio/"))
        return QStringLiteral("D3");
    // Tested before the suffixes below, so a PUT under this prefix is P4 even if its path ends in
    // /like.
    if (method == "PUT" && path.startsWith(u"/api/playlists/"))
        return QStringLiteral("P4");
    if (method == "PUT" && path.endsWith(u"/like"))
        return QStringLiteral("T4");
    if (method == "PUT" && path.endsWith(u"/hide"))
        return QStringLiteral("T5");
    return {};
}

QNetworkReply* InProcessNetwork::createRequest(Operation op, const QNetworkRequest& request,
                                               QIODevice* outgoingData) {
    // A verb set on the request wins over the operation. Without one, anything other than GET,
    // POST or PUT counts as DELETE.
    QByteArray method = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    if (method.isEmpty())
        method = op == GetOperation    ? "GET"
                 : op == PostOperation ? "POST"
                 : op == PutOperation  ? "PUT"
                                       : "DELETE";
    // The upload is consumed but has no influence on the answer.
    if (outgoingData)
        outgoingData->readAll();
    static const ScriptedAnswer unknown{404, "application/json", R"({"error":"not found"})"};
    // path() leaves out the query, so "/api/tracks?page=2" still maps to T1. A known route without
    // an entry in the table gets the 404 too.
    const auto found = answers.constFind(routeKey(method, request.url().path()));
    return new ScriptedReply(op, request, found != answers.cend() ? *found : unknown, this);
}
