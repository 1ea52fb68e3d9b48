/*
 * Runs a small HTTP/1.x server on the loopback address that plays the player's backend for tests.
 * Bytes from a socket collect in its Connection; process() cuts whole requests out of them,
 * dispatch() applies redirects and faults, route() works on the in-memory library and builds a
 * Response, and send() writes it, with pump() feeding long audio bodies. finishAnswer() then lets
 * the next buffered request in. The map from socket to Connection is the shared transport state,
 * and since a write, signal or close may remove an entry, steps look it up again instead of
 * keeping pointers. generateLibrary() fills the routes' data from a seed.
 */
#include "support/fakeserver.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

namespace {

// Headers larger than this are not a request the player would send.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Streamed answers keep at most this much queued in the socket at a time.
constexpr qint64 kStreamWindow = 512 * 1024;
// The window is tested before a chunk is queued, so one more chunk can still land on a queue that
// is just below it.
constexpr qint64 kStreamChunk = 128 * 1024;
// Together with `audioBytesPerSecond` this sets the size of a paced slice: 32000 bytes per second
// gives 32000 * 50 / 1000 = 1600 bytes per tick.
constexpr int kPaceIntervalMs = 50;

// Clients act on the number, not on this text, so a status missing from the list, such as the 431
// that parseRequest() can send, simply goes out as "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// HTTP gives these statuses no body. send() relies on this to leave out both the Content-Length
// line and the body, because stray bytes would be read as the start of the next answer on a
// kept-alive connection.
bool hasNoBody(int status) {
    return status == 204 || status == 304 || (status >= 100 && status < 200);
}

// Compares whole comma-separated items without regard to case, so "Keep-Alive, Upgrade" holds
// "keep-alive" but "closed" does not hold "close". An absent header arrives as an empty value and
// gives false.
bool hasToken(const QByteArray& headerValue, const QByteArray& token) {
    for (const QByteArray& part : headerValue.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The leading bytes win over the track's format name. A generated tone for a track listed as FLAC
// therefore goes out as audio/wav, which is what its bytes are. The mask tests the eleven set bits
// that open an MPEG audio frame: for FF FB, FB & E0 is E0.
QByteArray audioType(const QByteArray& head, const QString& format) {
    if (head.startsWith("RIFF"))
        return "audio/wav";
    if (head.startsWith("fLaC"))
        return "audio/flac";
    if (head.startsWith("ID3") ||
        (head.size() >= 2 && quint8(head[0]) == 0xFF && (quint8(head[1]) & 0xE0) == 0xE0))
        return "audio/mpeg";
    // Reached when the bytes give no hint. An empty or unknown format ends in the generic binary
    // type.
    const QString f = format.toUpper();
    if (f == u"MP3")
        return "audio/mpeg";
    if (f == u"FLAC")
        return "audio/flac";
    if (f == u"WAV")
        return "audio/wav";
    if (f == u"OGG" || f == u"OPUS")
        return "audio/ogg";
    return "application/octet-stream";
}

// A 16-bit mono WAV of exactly `size` bytes whose sample rate is chosen so
// that it lasts about `seconds`: a soft two-note pulse, cheap to produce in
// slices, so ranges and long tracks never need the whole file in memory.
struct ToneFile {
    // The whole length, header included. read() does not check against it, so callers have to keep
    // their ranges inside.
    qint64 size = 0;
    quint32 rate = 16000;
    QByteArray header;
    QByteArray period; // one second of samples, repeated

    // The size is fixed, so the sample rate is what bends to reach the wanted duration. With
    // 2880044 bytes and 90 seconds there are 1440000 samples, hence 16000 Hz. The clamp keeps the
    // rate between 4000 and 192000; where it takes effect, the tone lasts longer or shorter than
    // asked.
    ToneFile(qint64 bytes, double seconds, int frequency)
        : size(bytes) {
        if (seconds > 0 && size > 44)
            rate = quint32(
                std::clamp<qint64>(std::llround(double(size - 44) / 2.0 / seconds), 4000, 192000));
        // A size below the 44 header bytes gives an empty data part instead of a negative length
        // wrapping round in the unsigned field.
        const auto dataBytes = quint32(std::max<qint64>(0, size - 44));
        char b[4];
        const auto le32 = [&](quint32 v) {
            qToLittleEndian(v, b);
            header.append(b, 4);
        };
        const auto le16 = [&](quint16 v) {
            qToLittleEndian(v, b);
            header.append(b, 2);
        };
        header.append("RIFF");
        // The RIFF length counts what follows its own eight bytes: 44 - 8 = 36 header bytes plus
        // the samples.
        le32(36 + dataBytes);
        header.append("WAVEfmt ");
        le32(16);
        le16(1); // PCM
        le16(1); // mono
        le32(rate);
        // Bytes per second, two for each mono sample. This lands at offset 28, where wavSeconds()
        // reads it back.
        le32(rate * 2);
        le16(2);
        le16(16);
        header.append("data");
        le32(dataBytes);

        period.resize(qsizetype(rate) * 2);
        // The second is split into two notes, the later one a fifth higher (1.5 times the
        // frequency) and softer. `local` runs from 0 to about 1 within each half, so the sine
        // envelope is near zero at both ends and neither the note change nor the loop point
        // clicks.
        const quint32 half = rate / 2;
        for (quint32 i = 0; i < rate; ++i) {
            const bool second = i >= half;
            const double t = double(i) / rate;
            const double local = double(second ? i - half : i) / half;
            const double envelope = std::sin(std::numbers::pi * local);
            const double f = second ? frequency * 1.5 : frequency;
            const auto sample = qint16(std::lround((second ? 3500.0 : 5000.0) * envelope *
                                                   std::sin(2 * std::numbers::pi * f * t)));
            qToLittleEndian(sample, period.data() + qsizetype(i) * 2);
        }
    }

    // Copies the part that overlaps the header and then walks through `period` as often as needed.
    // At 16000 Hz the period has 32000 bytes, so position 32050 maps to (32050 - 44) % 32000 = 6.
    // Every position is computed from scratch, so slices may be asked for in any order.
    [[nodiscard]] QByteArray read(qint64 from, qint64 length) const {
        QByteArray out;
        out.resize(qsizetype(length));
        qint64 pos = from;
        qint64 written = 0;
        while (written < length) {
            if (pos < header.size()) {
                const qint64 n = std::min<qint64>(header.size() - pos, length - written);
                std::memcpy(out.data() + written, header.constData() + pos, size_t(n));
                pos += n;
                written += n;
                continue;
            }
            const qint64 at = (pos - header.size()) % period.size();
            const qint64 n = std::min<qint64>(period.size() - at, length - written);
            std::memcpy(out.data() + written, period.constData() + at, size_t(n));
            pos += n;
            written += n;
        }
        return out;
    }
};

// The fixed hash seed keeps the choice independent of Qt's per-process random seed, so a key keeps
// its note from one run to the next.
int toneFrequency(const QString& key) {
    static constexpr int notes[] = {220, 247, 262, 294, 330, 349, 392, 440};
    return notes[qHash(key, 7) % std::size(notes)];
}

// A tone lasting about `seconds` at 16 kHz, for outside tracks without audio.
qint64 toneBytes(double seconds) {
    // Two bytes per sample after the 44-byte header: 30 seconds gives 44 + 2 * 480000 = 960044.
    // Durations above 600 seconds stop growing in size; ToneFile then lowers the rate to keep the
    // length, so 900 seconds comes out at 10667 Hz.
    return 44 + 2 * std::llround(std::clamp(seconds, 1.0, 600.0) * 16000);
}

// Assumes the plain 44-byte header that ToneFile writes. Anything that is not a WAV, or has a zero
// byte rate, gives 0 instead of an error, so an uploaded MP3 ends up with no known duration. 32044
// bytes at 32000 bytes per second give 1.
double wavSeconds(const QByteArray& bytes) {
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return 0;
    const quint32 byteRate = qFromLittleEndian<quint32>(bytes.constData() + 28);
    return byteRate > 0 ? double(bytes.size() - 44) / byteRate : 0;
}

} // namespace

// The state of one client socket, owned through `m_connections`. It is freed when the socket
// disconnects or the server is destroyed, so a pointer to it must not be kept across anything that
// may close the socket.
struct FakeServer::Connection {
    QTcpSocket* socket = nullptr;
    int id = 0;
    QByteArray buffer;
    // Set from the moment a request is taken up until its answer has been handed to the socket. It
    // is what holds pipelined requests back. A refused connection keeps it set for good.
    bool busy = false;
    // True while process() is parsing or dispatching for this connection. It stops a nested call
    // from entering again and tells finishAnswer() that the loop will continue by itself.
    bool processing = false;
    // parseRequest() starts over on each arrival of data, so this keeps the interim 100 answer
    // from going out more than once per request.
    bool continueSent = false;
    bool closeAfter = false;
    // The answer being streamed. Its `read` function is empty when nothing is streaming, which
    // pump() uses as its first test.
    Response streaming;
    // `pos` and `end` count within the answer's body, not within the audio: for a range starting
    // at byte 200, position 0 is audio byte 200.
    qint64 pos = 0;
    qint64 end = 0;
    // Created at the first paced answer, then reused. The socket is its parent and deletes it.
    QTimer* pacer = nullptr;
    // The request waiting for its answer (a delayed one), until the answer
    // starts or the client goes away.
    std::optional<Recorded> waiting;
};

FakeServer::FakeServer(QObject* parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &FakeServer::accept);
}

FakeServer::~FakeServer() {
    // The sockets outlive this object's members for a moment (they belong to
    // the listening server), so they must not call back into it.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        // Disconnecting comes first because abort() emits disconnected(), whose handler would take
        // the entry out of the map during this loop and delete the Connection a second time.
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.value();
    }
    m_connections.clear();
    m_server.close();
}

bool FakeServer::listen(quint16 port) {
    // Port 0 lets the system pick a free port, which baseUrl() then reports. The result is false
    // if the port cannot be bound.
    return m_server.listen(QHostAddress::LocalHost, port);
}

QString FakeServer::baseUrl() const {
    // Meaningful once listen() has succeeded; before that the port reads as 0.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QUrl FakeServer::url(const QString& pathAndQuery) const {
    // The two parts are simply joined, so the argument has to begin with a slash and be encoded
    // already.
    return QUrl(baseUrl() + pathAndQuery);
}

void FakeServer::fail(const QByteArray& routeKey, Fault fault) {
    // Faults form a queue, and dispatch() takes the first one that matches a request. The key may
    // be a route name such as "T2" or an exact path.
    m_faults.append({routeKey, std::move(fault)});
}

void FakeServer::clearFaults() {
    m_faults.clear();
}

void FakeServer::redirect(const QByteArray& path, const QByteArray& location, int status) {
    // Matched against the exact path without its query, still percent-encoded as it came over the
    // wire.
    m_redirects.insert(path, {location, status});
}

void FakeServer::clearRedirects() {
    m_redirects.clear();
}

// Returns copies in order of arrival. Nothing is found for requests that came while
// `recordRequests` was off.
QList<FakeServer::Recorded> FakeServer::requestsFor(const QByteArray& routeKey) const {
    QList<Recorded> out;
    for (const Recorded& r : m_requests)
        if (r.route == routeKey)
            out.append(r);
    return out;
}

void FakeServer::clearRequests() {
    m_requests.clear();
    m_aborted.clear();
}

// Turns a method and path into the short name that route(), the faults and the recorded requests
// share, or into an empty value if nothing fits. "/api/tracks/trk-00001/stream" leaves three
// segments once the first two are removed and gives "T2" for GET. An empty segment, and so a
// trailing slash too, matches nothing.
QByteArray FakeServer::routeKey(const QByteArray& method, const QByteArray& path) {
    QList<QByteArray> s = path.split('/');
    if (s.isEmpty() || !s.first().isEmpty() || s.value(1) != "api")
        return {};
    s.remove(0, 2);
    for (const QByteArray& part : s)
        if (part.isEmpty())
            return {};
    // HEAD shares the GET routes; send() leaves out the body later.
    const QByteArray m = method == "HEAD" ? QByteArray("GET") : method;
    // Both the number of segments and the fixed words must agree. A null entry, written as `any`
    // below, accepts whatever stands in that place, usually an id that is still percent-encoded.
    const auto is = [&](std::initializer_list<const char*> parts) {
        if (qsizetype(parts.size()) != s.size())
            return false;
        qsizetype i = 0;
        for (const char* p : parts) {
            if (p != nullptr && s[i] != p)
                return false;
            ++i;
        }
        return true;
    };
    const char* any = nullptr;
    if (m == "POST" && is({"auth", "login"}))
        return "A1";
    if (m == "POST" && is({"auth", "register"}))
        return "A2";
    if (m == "GET" && is({"auth", "me"}))
        return "A3";
    if (m == "POST" && is({"auth", "logout"}))
        return "A4";
    if (m == "POST" && is({"admin", "users"}))
        return "A5";
    if (m == "GET" && is({"tracks"}))
        return "T1";
    if (m == "GET" && is({"tracks", any, "stream"}))
        return "T2";
    if (m == "PUT" && is({"tracks", any}))
        return "T3";
    if (m == "PUT" && is({"tracks", any, "like"}))
        return "T4";
    if (m == "PUT" && is({"tracks", any, "hide"}))
        return "T5";
    if (m == "GET" && is({"playlists"}))
        return "P1";
    if (m == "GET" && is({"playlists", any}))
        return "P2";
    if (m == "POST" && is({"playlists"}))
        return "P3";
    if (m == "PUT" && is({"playlists", any}))
        return "P4";
    if (m == "GET" && is({"stats"}))
        return "S1";
    if (m == "GET" && is({"storage"}))
        return "S2";
    if (m == "GET" && is({"offline", "embeddings"}))
        return "S3";
    if (m == "POST" && is({"events"}))
        return "E1";
    if (m == "GET" && is({"recommendations"}))
        return "R1";
    if (m == "POST" && is({"uploads"}))
        return "U1";
    if (m == "PUT" && is({"uploads", any}))
        return "U2";
    if (m == "POST" && is({"uploads", any, "complete"}))
        return "U3";
    if (m == "DELETE" && is({"uploads", any}))
        return "U4";
    if (m == "GET" && is({"discovery", "search"}))
        return "D1";
    if (m == "POST" && is({"discovery", "resolve"}))
        return "D2";
    if (m == "GET" && is({"discovery", "audio", any}))
        return "D3";
    if (m == "POST" && is({"discovery", "import"}))
        return "D4";
    return {};
}

// ------------------------------------------------------------------ transport

void FakeServer::accept() {
    // One newConnection signal can stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Answers go out in more than one write; without this, Nagle's rule
        // and the client's delayed acknowledgement hold each small answer
        // back for 40 ms on a kept-alive connection.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* c = new Connection;
        c->socket = socket;
        c->id = ++m_connectionCount;
        m_connections.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        // The entry leaves the map before the signal goes out, so a slot that calls back into the
        // server finds the connection gone. A request still in `waiting` means the client left
        // before its delayed answer began. The socket is the sender here, hence deleteLater().
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            Connection* gone = m_connections.take(socket);
            if (gone && gone->waiting) {
                m_aborted.append(*gone->waiting);
                emit requestAborted(*gone->waiting);
            }
            delete gone;
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected announce themselves no more, so they
        // are fetched by hand.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void FakeServer::readFrom(QTcpSocket* socket) {
    Connection* c = m_connections.value(socket);
    if (!c)
        return;
    // Data is taken in even while an answer is under way; process() returns at once then, and the
    // bytes wait in the buffer.
    c->buffer.append(socket->readAll());
    process(*c);
}

// Handles buffered requests until one is incomplete or its answer is still outstanding. The
// reference serves to get the socket; the Connection is looked up again on each turn, since a slot
// or a closing socket may have deleted it meanwhile.
void FakeServer::process(Connection& connection) {
    QTcpSocket* socket = connection.socket;
    // Requests on one connection are answered one after the other; a client
    // that sends the next one early (pipelining) waits in the buffer.
    for (;;) {
        Connection* c = m_connections.value(socket);
        if (!c || c->busy || c->processing)
            return;
        Recorded request;
        bool keepAlive = true;
        c->processing = true;
        const bool complete = parseRequest(*c, request, keepAlive);
        c = m_connections.value(socket); // a refused request may have closed it
        if (!c)
            return;
        c->processing = false;
        // Also taken after a refusal whose socket is still closing. `busy` was set there, so later
        // bytes on that connection are not parsed.
        if (!complete)
            return;
        c->busy = true;
        // Raised during dispatch() so that an answer finished on the spot returns here and the
        // loop goes on to the next request. A delayed or streaming answer leaves `busy` set, and
        // the next turn ends the loop.
        c->processing = true;
        dispatch(socket, std::move(request), keepAlive);
        if (Connection* still = m_connections.value(socket))
            still->processing = false;
    }
}

// Returns true with exactly one request cut from the buffer. False means either that more bytes
// are needed, in which case the unfinished request stays buffered and is parsed from its start
// next time, or that the request was refused and the connection is closing.
bool FakeServer::parseRequest(Connection& c, Recorded& out, bool& keepAlive) {
    // Blank lines between requests are allowed.
    while (c.buffer.startsWith("\r\n"))
        c.buffer.remove(0, 2);
    const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
    // Answers without going through send() and closes. disconnectFromHost() lets queued bytes go
    // out first, but it may also delete the Connection, so `c` must not be touched after it.
    const auto refuse = [&](int status) {
        c.busy = true;
        const QByteArray body = R"({"error":"bad request"})";
        c.socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                        "\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        c.socket->disconnectFromHost();
        return false;
    };
    // The limit applies while the end of the headers has not been seen; past 64 KiB without it the
    // client gets a 431.
    if (headerEnd < 0)
        return c.buffer.size() > kMaxHeaderBytes ? refuse(431) : false;

    // Splitting at the line feed leaves a carriage return on the lines, which the trimming below
    // removes.
    const QList<QByteArray> lines = c.buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1."))
        return refuse(400);
    QMap<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line without a colon, or with nothing before it, makes the whole request invalid.
        if (colon <= 0)
            return refuse(400);
        // Names are stored in lower case, so lookups elsewhere have to use lower case too.
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        // Repeated headers are joined into one comma-separated value, the form hasToken() reads. A
        // Content-Length sent twice becomes something like "5, 5", fails to parse as a number and
        // is refused.
        if (headers.contains(name))
            headers[name] += ", " + value;
        else
            headers.insert(name, value);
    }

    const qsizetype bodyStart = headerEnd + 4;
    // Collected anew on each attempt, because the buffer is not cut before the request is whole.
    QByteArray body;
    qsizetype consumed = 0;
    // Used wherever the body has not fully arrived. A client that sent "Expect: 100-continue"
    // holds its body back until it is told to go on and might otherwise stall.
    const auto waitForBody = [&] {
        if (headers.value("expect").compare("100-continue", Qt::CaseInsensitive) == 0 &&
            !c.continueSent) {
            c.continueSent = true;
            c.socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return false;
    };
    // Chunked coding takes precedence, so a Content-Length next to it is not looked at.
    if (hasToken(headers.value("transfer-encoding"), "chunked")) {
        qsizetype pos = bodyStart;
        for (;;) {
            const qsizetype lineEnd = c.buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return waitForBody();
            bool ok = false;
            // Chunk sizes are hexadecimal and may carry an extension after a semicolon: "1a;x=1"
            // means 26 bytes.
            const qint64 size =
                c.buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return refuse(400);
            pos = lineEnd + 2;
            // The zero chunk ends the body. If the empty line follows directly, its 2 bytes are
            // consumed; otherwise the search finds the end of the last trailer line, and the 4
            // bytes of both line ends go with it.
            if (size == 0) {
                // Optional trailer lines end with an empty line.
                const qsizetype trailerEnd =
                    c.buffer.mid(pos, 2) == "\r\n" ? pos : c.buffer.indexOf("\r\n\r\n", pos - 2);
                if (trailerEnd < 0)
                    return waitForBody();
                consumed = trailerEnd + (trailerEnd == pos ? 2 : 4);
                break;
            }
            // The 2 extra bytes are the line end after the chunk's data, which is skipped and not
            // added to the body.
            if (c.buffer.size() < pos + size + 2)
                return waitForBody();
            body.append(c.buffer.mid(pos, qsizetype(size)));
            pos += qsizetype(size) + 2;
        }
    } else {
        bool ok = true;
        const QByteArray lengthText = headers.value("content-length");
        // A request without the header has no body, which is the normal case for GET.
        const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            return refuse(400);
        if (c.buffer.size() - bodyStart < length)
            return waitForBody();
        body = c.buffer.mid(bodyStart, qsizetype(length));
        consumed = bodyStart + qsizetype(length);
    }
    // What remains in the buffer belongs to the next request, for which a 100 answer may be sent
    // again.
    c.buffer.remove(0, consumed);
    c.continueSent = false;

    QByteArray target = first[1];
    // HTTP also allows a full address as the target. It is cut down to path and query here, still
    // encoded, so that routes, redirects and faults see the same form either way.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const QUrl absolute = QUrl::fromEncoded(target);
        target = absolute.path(QUrl::FullyEncoded).toUtf8();
        if (absolute.hasQuery())
            target += '?' + absolute.query(QUrl::FullyEncoded).toUtf8();
    }
    const qsizetype question = target.indexOf('?');
    out.method = first[0];
    out.path = question < 0 ? target : target.left(question);
    out.query = QUrlQuery(question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1)));
    out.headers = std::move(headers);
    out.body = std::move(body);
    // Worked out once here; dispatch(), requestsFor() and route() all go by this value.
    out.route = routeKey(out.method, out.path);
    out.connection = c.id;
    const QByteArray connectionHeader = out.headers.value("connection");
    // HTTP/1.0 closes unless keep-alive is asked for, while later versions stay open unless
    // "close" is sent.
    keepAlive = first[2] == "HTTP/1.0" ? hasToken(connectionHeader, "keep-alive")
                                       : !hasToken(connectionHeader, "close");
    return true;
}

// Decides what becomes of a parsed request, in a fixed order: record it, announce it, redirect it,
// pick a fault, then answer now or later. Redirected and failed requests are therefore recorded
// like others.
void FakeServer::dispatch(QTcpSocket* socket, Recorded request, bool keepAlive) {
    if (recordRequests)
        m_requests.append(request);
    // A slot may close the connection during this signal, so its presence is checked before
    // anything is answered.
    emit requestReceived(request);
    if (!m_connections.contains(socket))
        return;

    // Redirects come before the faults, so a redirected request does not use up a fault meant for
    // the same path.
    if (const auto it = m_redirects.constFind(request.path); it != m_redirects.cend()) {
        Response r;
        r.status = it->second;
        r.headers.emplace_back("Location", it->first);
        send(socket, request, std::move(r), keepAlive);
        return;
    }

    std::optional<Fault> fault;
    // The first fault matching the route name or the path applies. One with `times` 2 serves two
    // requests and is then removed; a negative count stays until clearFaults().
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        auto& [key, f] = m_faults[i];
        if ((key != request.route && key != request.path) || f.times == 0)
            continue;
        // Copied before the countdown, since removing the entry would leave `f` dangling.
        fault = f;
        if (f.times > 0 && --f.times == 0)
            m_faults.remove(i);
        break;
    }
    // The `chaos` hook is asked only if no queued fault matched, and it may return nothing.
    if (!fault && chaos)
        fault = chaos(request);

    // Runs at once or from a timer, so it holds copies of its inputs and looks the connection up
    // again.
    const auto go = [this, socket, request, keepAlive, fault] {
        Connection* c = m_connections.value(socket);
        if (!c)
            return;
        // Cleared before answering, so a connection the server itself drops or cuts below is not
        // reported as a request the client aborted.
        c->waiting.reset();
        // Cutting goes before the other kinds: route() still does its work, and then only part of
        // the real answer goes out.
        if (fault && fault->cutAfter >= 0) {
            sendCut(socket, route(request), *fault);
        } else if (!fault || (fault->status == 0 && !fault->drop)) {
            // A fault with status 0 and no drop changes nothing but the timing; the usual answer
            // is built when the delay is over.
            answer(socket, request, keepAlive);
        } else if (fault->drop) {
            // With `acted` set, the change takes effect on the server although the client sees
            // nothing but a broken connection. Without it, the state stays as it was.
            if (fault->acted)
                route(request);
            socket->abort();
        } else {
            Response r;
            r.status = fault->status;
            r.contentType = fault->contentType;
            r.body = fault->body;
            send(socket, request, std::move(r), keepAlive);
        }
    };
    // A stale answer is built now and sent after the delay, so changes made in between do not show
    // in it. A plain delayed answer is the opposite: it reflects the state at the time it is sent.
    // `waiting` stays unset here, so a client leaving early is not counted as aborted.
    if (fault && fault->stale && fault->status == 0 && !fault->drop) {
        auto made = std::make_shared<Response>(route(request));
        // With the socket as context, the timer's callback is dropped once the socket is
        // destroyed.
        QTimer::singleShot(std::max(0, fault->delayMs), Qt::PreciseTimer, socket,
                           [this, socket, request, keepAlive, made] {
                               if (m_connections.contains(socket))
                                   send(socket, request, std::move(*made), keepAlive);
                           });
        return;
    }
    if (fault && fault->delayMs > 0) {
        // Marks the request as pending, so the disconnected handler can report it if the client
        // gives up during the delay.
        m_connections.value(socket)->waiting = request;
        QTimer::singleShot(fault->delayMs, Qt::PreciseTimer, socket, go);
    } else
        go();
}

void FakeServer::answer(QTcpSocket* socket, const Recorded& request, bool keepAlive) {
    send(socket, request, route(request), keepAlive);
}

// Writes the head and then either the whole body or the start of a stream. The answer is complete
// only when finishAnswer() has run, here or later from pump(). HEAD gets the headers GET would
// get, with the real length, but no body.
void FakeServer::send(QTcpSocket* socket, const Recorded& request, Response response,
                      bool keepAlive) {
    Connection* c = m_connections.value(socket);
    if (!c)
        return;
    // A negative stream size marks an answer whose body is held in `body`.
    const bool streamed = response.streamSize >= 0;
    const qint64 length = streamed ? response.streamSize : response.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    if (!hasNoBody(response.status))
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& [name, value] : std::as_const(response.headers))
        head += name + ": " + value + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head);
    c->closeAfter = !keepAlive;

    const bool withBody = request.method != "HEAD" && !hasNoBody(response.status);
    // An empty stream goes the plain way below. pump() returns early when position and end are
    // equal, so it would never finish such an answer and the connection would stay busy.
    if (withBody && streamed && length > 0) {
        c->streaming = std::move(response);
        c->pos = 0;
        c->end = length;
        if (c->streaming.paced) {
            if (!c->pacer) {
                c->pacer = new QTimer(socket);
                c->pacer->setInterval(kPaceIntervalMs);
                connect(c->pacer, &QTimer::timeout, this, [this, socket] { pump(socket, true); });
            }
            c->pacer->start();
        }
        // Fills the window for an ordinary stream. For a paced one this call does nothing, because
        // it is not a tick, and the first bytes leave after one 50 ms interval.
        pump(socket);
        return;
    }
    if (withBody)
        socket->write(response.body);
    finishAnswer(socket);
}

// Ends the connection in the middle of an answer. With a 1000-byte body, a cut after 300 and the
// length announced, the head promises 1000 bytes and 300 follow. Without the announced length, the
// client cannot tell the cut from the normal end of a body that runs until close.
void FakeServer::sendCut(QTcpSocket* socket, Response response, const Fault& fault) {
    const bool streamed = response.streamSize >= 0;
    const qint64 length = streamed ? response.streamSize : response.body.size();
    // A cut beyond the end sends the full body.
    const qint64 sent = std::min(fault.cutAfter, length);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    if (fault.announceLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& [name, value] : std::as_const(response.headers))
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // The part is read and queued in one go, without the stream window or the pacer. `busy` stays
    // set, so no further request is taken from this connection.
    socket->write(streamed ? response.read(0, sent) : response.body.left(sent));
    socket->disconnectFromHost(); // after what was written has gone out
}

// Moves a streamed answer forward. Two sources call it: bytesWritten, when the socket has room
// again, and the pacer, which passes `tick`. Calls with no stream under way end at the first test.
void FakeServer::pump(QTcpSocket* socket, bool tick) {
    Connection* c = m_connections.value(socket);
    if (!c || !c->streaming.read || c->pos >= c->end)
        return;
    // A paced answer moves on only at the pacer's ticks.
    const bool paced = c->streaming.paced;
    if (paced != tick)
        return;
    if (paced) {
        // The rate is read at each tick, so changing it alters a running answer. Very low rates
        // would round down to 0 and never end; at 10 bytes per second, 10 * 50 / 1000 is 0, and
        // the minimum of 1 byte is sent instead.
        const qint64 n = std::min(std::max<qint64>(1, audioBytesPerSecond * kPaceIntervalMs / 1000),
                                  c->end - c->pos);
        socket->write(c->streaming.read(c->pos, n));
        c->pos += n;
    } else {
        // Stops when enough is queued; the next bytesWritten signal resumes from `pos`.
        while (c->pos < c->end && socket->bytesToWrite() < kStreamWindow) {
            const qint64 n = std::min(kStreamChunk, c->end - c->pos);
            socket->write(c->streaming.read(c->pos, n));
            c->pos += n;
        }
    }
    if (c->pos >= c->end) {
        if (c->pacer)
            c->pacer->stop();
        // Dropped before finishAnswer(), which may delete the connection. This also lets go of the
        // audio held by the reader.
        c->streaming = Response();
        finishAnswer(socket);
    }
}

// Called when the body has been handed to the socket, which does not mean that the client has
// received it.
void FakeServer::finishAnswer(QTcpSocket* socket) {
    Connection* c = m_connections.value(socket);
    if (!c)
        return;
    c->busy = false;
    if (c->closeAfter) {
        socket->disconnectFromHost(); // may delete the connection at once
        return;
    }
    // Outside process(), a pipelined request may already sit in the buffer, and no new readyRead
    // would come for it. The zero timer starts it from the event loop instead of deep inside a
    // write callback.
    if (!c->processing)
        QTimer::singleShot(0, socket, [this, socket] {
            if (Connection* again = m_connections.value(socket))
                process(*again);
        });
}

// --------------------------------------------------------------------- routes

std::optional<QString> FakeServer::findAccount(const QString& name) const {
    // Logins are compared without regard to case, but the stored spelling is returned, since
    // `users` and `m_sessions` work with that. The main account is looked at before the others.
    if (name.compare(username, Qt::CaseInsensitive) == 0)
        return username;
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    return std::nullopt;
}

std::optional<QString> FakeServer::accountOf(const Recorded& request) const {
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    // The 7 characters skipped are "Bearer " with its space.
    const QString presented = QString::fromUtf8(header.mid(7).trimmed());
    // Logging out clears `token`, so an empty value has to be turned away before it is compared.
    if (presented.isEmpty())
        return std::nullopt;
    // Sessions are looked up first because issueToken() also puts the newest token of any account
    // into `token`. The other order would take such an account for the main one. The fallback
    // serves a token a test has set directly.
    if (const auto it = m_sessions.constFind(presented); it != m_sessions.cend())
        return *it;
    if (presented == token)
        return username;
    return std::nullopt;
}

// 24 random bytes become 32 URL-safe characters without padding. The earlier sessions stay valid,
// while `token` moves on to the new value whichever account it belongs to.
QString FakeServer::issueToken(const QString& account) {
    QByteArray raw(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    const QString issued = QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_sessions.insert(issued, account);
    token = issued;
    return issued;
}

// Numbers are padded to five digits, 12 giving "trk-00012", and ids already in `tracks` are
// skipped. The counter moves on in either case, so a number is not tried twice in a row.
QString FakeServer::newTrackId() {
    for (;;) {
        const QString id = QStringLiteral("trk-%1").arg(m_nextNumber++, 5, 10, QLatin1Char('0'));
        if (trackIndex(id) < 0)
            return id;
    }
}

// Returns -1 if the id is unknown. The index holds only until `tracks` is changed.
int FakeServer::trackIndex(const QString& id) const {
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (tracks[i].id() == id)
            return int(i);
    return -1;
}

// Shapes a track as the server sends it, without the two fields skipped below. A track counts as
// liked if either its own flag or the `liked` set says so, so code that removes a like must update
// both.
Json FakeServer::serverTrack(const Track& track) const {
    const Json full = track.toJson();
    JsonObject o;
    o.reserve(11);
    for (const auto& [key, value] : full.toObject()) {
        if (key == u"local_path" || key == u"demo")
            continue;
        if (key == u"liked")
            o.append(key, track.liked() || liked.contains(track.id()));
        else
            o.append(key, value);
    }
    return Json(std::move(o));
}

// Sums up the posted events. Every second counts towards the total, but a play needs at least 5:
// events of 3 and 60 seconds for one track give 63 seconds, one play and one unique track.
JsonObject FakeServer::statsFromEvents() const {
    double total = 0;
    qint64 plays = 0;
    QSet<QString> unique;
    QList<std::pair<QString, double>> artists;
    QList<std::pair<QString, double>> days;
    // Adds to an existing entry or appends a new one, so the lists keep the order in which keys
    // were first met.
    const auto add = [](QList<std::pair<QString, double>>& list, const QString& key, double s) {
        for (auto& [k, v] : list)
            if (k == key) {
                v += s;
                return;
            }
        list.append({key, s});
    };
    for (const Json& event : events) {
        const double s = event[u"listened_seconds"].toDouble();
        const QString trackId = event[u"track_id"].toString();
        if (s >= 5) {
            ++plays;
            unique.insert(trackId);
        }
        // Events for an unknown track still count in the totals and days, but there is no artist
        // to credit.
        if (const int i = trackIndex(trackId); i >= 0)
            add(artists, tracks[i].artist(), s);
        // The first ten characters of an ISO time are its date.
        add(days, event[u"played_at"].toString().left(10), s);
        total += s;
    }
    // Stable, so artists with equal time keep the order in which they were first met.
    std::stable_sort(artists.begin(), artists.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    JsonArray daily;
    for (const auto& [day, s] : days)
        daily.emplace_back(
            JsonObject{{QStringLiteral("date"), day}, {QStringLiteral("seconds"), s}});
    JsonArray top;
    for (qsizetype i = 0; i < std::min<qsizetype>(5, artists.size()); ++i)
        top.emplace_back(JsonObject{{QStringLiteral("artist"), artists[i].first},
                                    {QStringLiteral("seconds"), artists[i].second}});
    return JsonObject{{QStringLiteral("listened_seconds"), total},
                      {QStringLiteral("plays"), plays},
                      {QStringLiteral("unique_tracks"), qint64(unique.size())},
                      {QStringLiteral("daily"), std::move(daily)},
                      {QStringLiteral("top_artists"), std::move(top)}};
}

// Finds the audio behind `key`, a track id or an outside address, and answers with all of it or
// with one byte range. Bytes set by a test come first, then outside audio, then a generated tone.
// Callers check beforehand that the key is known, because an unknown one would still get a
// 30-second tone.
FakeServer::Response FakeServer::audioAnswer(const Recorded& request, const QString& key,
                                             const QString& format) {
    Response r;
    r.headers.emplace_back("Accept-Ranges", "bytes");
    qint64 size = 0;
    std::function<QByteArray(qint64, qint64)> read;
    if (const auto it = audio.constFind(key); it != audio.cend()) {
        // The reader holds its own copy of the byte array, so a stream in progress is unaffected
        // if a test replaces the audio.
        const QByteArray bytes = *it;
        size = bytes.size();
        read = [bytes](qint64 from, qint64 n) { return bytes.mid(qsizetype(from), qsizetype(n)); };
    } else if (const auto ext = externalAudio.constFind(key); ext != externalAudio.cend()) {
        const QByteArray bytes = *ext;
        size = bytes.size();
        read = [bytes](qint64 from, qint64 n) { return bytes.mid(qsizetype(from), qsizetype(n)); };
    } else {
        // A generated tone: library tracks last their own duration and have
        // exactly their byte size; outside tracks last their listed duration.
        double seconds = 0;
        if (const int i = trackIndex(key); i >= 0 && m_tones.contains(key)) {
            size = tracks[i].byteSize();
            seconds = tracks[i].durationSeconds();
        } else {
            for (const Json& item : externalItems)
                if (item[u"url"].toString() == key)
                    seconds = item[u"duration"].toDouble();
            if (seconds <= 0)
                seconds = 30;
            size = toneBytes(seconds);
        }
        // Shared, because the reader is copied into the response, and the copies should use one
        // tone instead of duplicating its samples.
        auto tone = std::make_shared<const ToneFile>(size, seconds, toneFrequency(key));
        read = [tone](qint64 from, qint64 n) { return tone->read(from, n); };
    }
    // Four bytes are enough for the signatures that are tested, and shorter audio gives what it
    // has.
    r.contentType = audioType(read(0, std::min<qint64>(4, size)), format);

    qint64 from = 0;
    qint64 to = size - 1;
    const QByteArray range = request.headers.value("range").trimmed();
    // One range is supported. Several ranges or a malformed value are ignored, and the full audio
    // goes out with status 200. For 1000 bytes, "bytes=200-299" gives 100 bytes, "bytes=900-" the
    // last 100, and "bytes=-100" the same last 100.
    if (range.startsWith("bytes=") && !range.contains(',')) {
        const QByteArray spec = range.mid(6).trimmed();
        const qsizetype dash = spec.indexOf('-');
        bool okA = true;
        bool okB = true;
        const QByteArray a = dash < 0 ? spec : spec.left(dash).trimmed();
        const QByteArray b = dash < 0 ? QByteArray() : spec.mid(dash + 1).trimmed();
        const qint64 first = a.isEmpty() ? -1 : a.toLongLong(&okA);
        const qint64 last = b.isEmpty() ? -1 : b.toLongLong(&okB);
        if (dash >= 0 && okA && okB && !(a.isEmpty() && b.isEmpty())) {
            // Without a first number, the second is a count from the end, and asking for more than
            // there is starts at 0.
            if (a.isEmpty()) {
                from = std::max<qint64>(0, size - last);
            } else {
                from = first;
                if (last >= 0)
                    to = std::min(last, size - 1);
            }
            // Refused are a start at or past the end, an end before the start, and a suffix of
            // zero bytes. Empty audio thus refuses every well-formed range.
            if (from >= size || to < from || (a.isEmpty() && last <= 0)) {
                Response refused;
                refused.status = 416;
                refused.contentType = "application/json";
                refused.body = R"({"error":"range not satisfiable"})";
                refused.headers.emplace_back("Content-Range",
                                             "bytes */" + QByteArray::number(size));
                return refused;
            }
            r.status = 206;
            r.headers.emplace_back("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                                        QByteArray::number(to) + '/' +
                                                        QByteArray::number(size));
        }
    }
    // Both ends are inclusive, hence the 1. For empty audio `to` is -1 and the length comes out as
    // 0.
    r.streamSize = std::max<qint64>(0, to - from + 1);
    // Shifts positions, so that the sender can count from 0 whatever the range.
    r.read = [read, from](qint64 at, qint64 n) { return read(from + at, n); };
    r.paced = audioBytesPerSecond > 0;
    return r;
}

// Carries out one request against the in-memory state and returns its answer. It changes that
// state, so dispatch() must not run it twice for a request. Checks go from outside in: known path,
// valid token, then the route's own input, mostly before anything is modified.
FakeServer::Response FakeServer::route(const Recorded& rq) {
    const auto json = [](int status, const Json& value) {
        Response r;
        r.status = status;
        r.contentType = "application/json";
        r.body = value.dump();
        return r;
    };
    const auto error = [&json](int status, const char* text) {
        return json(status, JsonObject{{QStringLiteral("error"), Json(text)}});
    };
    const auto noContent = [] {
        Response r;
        r.status = 204;
        return r;
    };
    // Broken JSON and JSON that is not an object both come back as nothing, and the route words
    // its own 400.
    const auto objectBody = [&rq]() -> std::optional<JsonObject> {
        try {
            const Json v = Json::parse(rq.body);
            if (v.isObject())
                return v.toObject();
        } catch (const JsonError&) {
        }
        return std::nullopt;
    };
    const QList<QByteArray> segments = rq.path.split('/');
    // Counts segments after "/api/": in "/api/tracks/trk-00001/like", index 1 is "trk-00001".
    // Percent-encoding is undone here, as the recorded path keeps it.
    const auto param = [&segments](int i) {
        return QUrl::fromPercentEncoding(segments.value(i + 2));
    };
    const QByteArray& key = rq.route;

    // A path that exists under another method gets 405, and one that fits no method gets 404.
    if (key.isEmpty()) {
        for (const char* m : {"GET", "POST", "PUT", "DELETE"})
            if (!routeKey(m, rq.path).isEmpty())
                return error(405, "method not allowed");
        return error(404, "not found");
    }

    std::optional<QString> account;
    // Login and registration work without a token. Past this block, the other routes can rely on
    // `account` being set.
    if (key != "A1" && key != "A2") {
        account = accountOf(rq);
        if (!account)
            return error(401, "unauthorized");
    }
    const auto userObject = [this](const QString& name) {
        return JsonObject{{QStringLiteral("username"), name},
                          {QStringLiteral("is_admin"), name == username && isAdmin}};
    };
    static const QRegularExpression loginRule(QStringLiteral("^[A-Za-z0-9_-]{3,32}$"));
    // Returns the refusal, or nothing if the account may be created. Registration and the
    // administrator's route share it, so both apply the same rules. A login that differs from an
    // existing one only in case counts as taken.
    const auto checkNewAccount = [&](const JsonObject& o) -> std::optional<Response> {
        const Json& name = o[u"username"];
        const Json& pass = o[u"password"];
        if (!name.isString() || !pass.isString())
            return error(400, "username and password are required");
        if (!loginRule.match(name.toString()).hasMatch())
            return error(400, "the login may hold 3 to 32 latin letters, digits, _ and -");
        if (pass.toString().size() < 12)
            return error(400, "the password needs at least 12 characters");
        if (findAccount(name.toString()))
            return error(409, "this login is taken");
        return std::nullopt;
    };

    if (key == "A1") {
        const auto o = objectBody();
        if (!o || !(*o)[u"username"].isString() || !(*o)[u"password"].isString())
            return error(400, "username and password are required");
        const auto found = findAccount((*o)[u"username"].toString());
        const QString& given = (*o)[u"password"].toString();
        // An unknown login and a wrong password get the same answer. The main account's password
        // lives in `password`, the others' in `users`. Status 401 is kept for requests without a
        // valid token.
        if (!found || given != (*found == username ? password : users.value(*found)))
            return error(400, "wrong login or password");
        const QString issued = issueToken(*found);
        return json(200, JsonObject{{QStringLiteral("token"), issued},
                                    {QStringLiteral("user"), userObject(*found)}});
    }
    if (key == "A2") {
        const auto o = objectBody();
        if (!o)
            return error(400, "username and password are required");
        if (auto refused = checkNewAccount(*o))
            return *refused;
        const QString name = (*o)[u"username"].toString();
        users.insert(name, (*o)[u"password"].toString());
        // Registration signs the new account in at once, unlike A5 below, which creates one
        // without a token.
        const QString issued = issueToken(name);
        return json(200, JsonObject{{QStringLiteral("token"), issued},
                                    {QStringLiteral("user"), userObject(name)}});
    }
    if (key == "A3")
        return json(200, userObject(*account));
    if (key == "A4") {
        const QString presented =
            QString::fromUtf8(rq.headers.value("authorization").mid(7).trimmed());
        // Ends the presented session alone; other tokens of the account stay valid. `token` has to
        // be cleared as well, or accountOf() would go on accepting it through its fallback.
        m_sessions.remove(presented);
        if (presented == token)
            token.clear();
        return noContent();
    }
    if (key == "A5") {
        if (!(*account == username && isAdmin))
            return error(403, "only an administrator can create accounts");
        const auto o = objectBody();
        if (!o)
            return error(400, "username and password are required");
        if (auto refused = checkNewAccount(*o))
            return *refused;
        const QString name = (*o)[u"username"].toString();
        users.insert(name, (*o)[u"password"].toString());
        return json(201, JsonObject{{QStringLiteral("username"), name}});
    }

    if (key == "T1") {
        bool ok = false;
        const qint64 limit = rq.query.queryItemValue(QStringLiteral("limit")).toLongLong(&ok);
        // A missing, unreadable or negative limit means the whole library, while 0 gives an empty
        // list.
        const qsizetype count =
            ok && limit >= 0 ? std::min<qsizetype>(qsizetype(limit), tracks.size()) : tracks.size();
        JsonArray out;
        out.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            out.push_back(serverTrack(tracks[i]));
        return json(200, std::move(out));
    }
    if (key == "T2") {
        const QString id = param(1);
        const int i = trackIndex(id);
        // Audio may be stored bytes or a tone registered for a listed track. Stored bytes are
        // served even if no track has that id, then with an empty format.
        if (!audio.contains(id) && !(i >= 0 && m_tones.contains(id)))
            return error(404, i < 0 ? "no such track" : "this track has no audio");
        return audioAnswer(rq, id, i >= 0 ? tracks[i].format() : QString());
    }
    if (key == "T3" || key == "T4" || key == "T5") {
        const QString id = param(1);
        const int i = trackIndex(id);
        if (i < 0)
            return error(404, "no such track");
        const auto o = objectBody();
        if (!o)
            return error(400, "a JSON object is expected");
        if (key == "T3") {
            Track::Fields f = tracks[i].fields();
            // Overwrites a field only if the body holds a string for it, so absent fields keep
            // their value.
            const auto take = [&o](const char16_t* name, QString& field) {
                const Json& v = (*o)[name];
                if (v.isString())
                    field = v.toString();
            };
            take(u"title", f.title);
            take(u"artist", f.artist);
            take(u"album", f.album);
            take(u"genre", f.genre);
            // Tested on the copy, so a refused edit leaves the track as it was.
            if (f.title.trimmed().isEmpty() || f.artist.trimmed().isEmpty())
                return error(400, "title and artist cannot be empty");
            tracks[i] = Track(std::move(f));
            return json(200, serverTrack(tracks[i]));
        }
        const Json& enabled = (*o)[u"enabled"];
        if (!enabled.isBool())
            return error(400, "\"enabled\" must be true or false");
        if (key == "T4") {
            if (enabled.toBool())
                liked.insert(id);
            else
                liked.remove(id);
            // The flag inside the track is updated along with the set, because serverTrack()
            // reports a like if either has it.
            tracks[i] = tracks[i].copy(false, enabled.toBool());
        } else if (enabled.toBool()) {
            // Hiding keeps a track out of the recommendations; the track list still shows it.
            hidden.insert(id);
        } else {
            hidden.remove(id);
        }
        return noContent();
    }

    if (key == "P1") {
        JsonArray out;
        for (const Playlist& p : std::as_const(playlists))
            out.emplace_back(
                JsonObject{{QStringLiteral("id"), p.id}, {QStringLiteral("name"), p.name}});
        return json(200, std::move(out));
    }
    if (key == "P2" || key == "P4") {
        const QString id = param(1);
        const auto it = std::find_if(playlists.begin(), playlists.end(),
                                     [&id](const Playlist& p) { return p.id == id; });
        if (it == playlists.end())
            return error(404, "no such playlist");
        if (key == "P2") {
            JsonArray out;
            for (const QString& trackId : std::as_const(it->trackIds)) {
                const int i = trackIndex(trackId);
                // An id without a track stays in its place as an object holding nothing but the
                // id, so the order and length of the playlist are preserved.
                out.push_back(i >= 0 ? serverTrack(tracks[i])
                                     : Json(JsonObject{{QStringLiteral("id"), trackId}}));
            }
            return json(200, std::move(out));
        }
        const auto o = objectBody();
        // A missing or invalid body turns into a null value, which the array check then refuses.
        const Json ids = o ? (*o)[u"track_ids"] : Json();
        if (!ids.isArray())
            return error(400, "\"track_ids\" must be a list of track ids");
        // Gathered on the side first, so a bad entry halfway through leaves the old list intact.
        // The new list replaces the old one entirely, and ids are not checked against the library.
        QStringList list;
        for (const Json& v : ids.toArray()) {
            if (!v.isString())
                return error(400, "\"track_ids\" must be a list of track ids");
            list.append(v.toString());
        }
        it->trackIds = list;
        return noContent();
    }
    if (key == "P3") {
        const auto o = objectBody();
        const QString name = o ? (*o)[u"name"].toString().trimmed() : QString();
        if (name.isEmpty())
            return error(400, "a playlist needs a name");
        QString id;
        // Starts after the current count and goes up until the id is free: with three playlists,
        // one of them "pl-004", the new one becomes "pl-005".
        for (int n = int(playlists.size()) + 1;; ++n) {
            id = QStringLiteral("pl-%1").arg(n, 3, 10, QLatin1Char('0'));
            if (std::none_of(playlists.cbegin(), playlists.cend(),
                             [&id](const Playlist& p) { return p.id == id; }))
                break;
        }
        playlists.append({id, name, {}});
        return json(201, JsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
    }

    // A preset answer wins over the computed one. After generateLibrary() it is set, so posted
    // events do not show here unless a test empties `stats`.
    if (key == "S1")
        return json(200, stats.empty() ? statsFromEvents() : stats);
    if (key == "S2") {
        // Likewise a fixed answer if one is set; otherwise the sizes are added up on each request.
        if (!storage.empty())
            return json(200, storage);
        qint64 used = 0;
        for (const Track& t : std::as_const(tracks))
            used += t.byteSize();
        return json(200, JsonObject{{QStringLiteral("used_bytes"), used},
                                    {QStringLiteral("limit_bytes"), storageLimitBytes}});
    }
    if (key == "S3")
        return json(200, embeddings);
    if (key == "E1") {
        const auto o = objectBody();
        const Json list = o ? (*o)[u"events"] : Json();
        if (!list.isArray())
            return error(400, "\"events\" must be a list");
        // The whole batch is checked before anything is stored, so one bad event rejects them
        // together.
        for (const Json& e : list.toArray())
            if (!e.isObject() || !e[u"id"].isString())
                return error(400, "every event needs an \"id\"");
        for (const Json& e : list.toArray())
            events.insert(e[u"id"].toString(), e);
        return noContent();
    }
    if (key == "R1") {
        bool ok = false;
        const qint64 limit = rq.query.queryItemValue(QStringLiteral("limit")).toLongLong(&ok);
        JsonArray out;
        for (const Json& item : std::as_const(recommendations)) {
            // Hidden items do not use up the limit: with a limit of 2 and the first item hidden,
            // the second and third are sent. Without a readable limit there is no bound.
            if (ok && qint64(out.size()) >= limit)
                break;
            if (!hidden.contains(item[u"track"][u"id"].toString()))
                out.push_back(item);
        }
        return json(200, std::move(out));
    }

    // Opens an upload with its announced size. The client then sends chunks with U2 in order and
    // ends with U3, or gives up with U4.
    if (key == "U1") {
        const auto o = objectBody();
        if (!o || !(*o)[u"name"].isString() || (*o)[u"name"].toString().isEmpty() ||
            !(*o)[u"bytes"].isInteger() || (*o)[u"bytes"].toInt64() < 0)
            return error(400, "an upload needs a \"name\" and a size in \"bytes\"");
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_uploads.insert(id, {(*o)[u"name"].toString(), (*o)[u"bytes"].toInt64(), {}});
        return json(201, JsonObject{{QStringLiteral("id"), id},
                                    {QStringLiteral("chunk_bytes"), uploadChunkBytes}});
    }
    if (key == "U2" || key == "U3" || key == "U4") {
        const QString id = param(1);
        const auto it = m_uploads.find(id);
        if (it == m_uploads.end())
            return error(404, "no such upload");
        if (key == "U4") {
            m_uploads.erase(it);
            return noContent();
        }
        if (key == "U2") {
            bool ok = false;
            const qint64 offset = rq.headers.value("upload-offset").toLongLong(&ok);
            if (!ok)
                return error(400, "\"Upload-Offset\" is required");
            // A chunk must start exactly where the data ends. With 300 bytes held, offset 0 is
            // answered by a 409 naming 300, both in the body and in a header, so the client can
            // resume from there.
            if (offset != it->data.size()) {
                Response r = json(
                    409, JsonObject{{QStringLiteral("error"), Json("the offset does not match")},
                                    {QStringLiteral("offset"), qint64(it->data.size())}});
                r.headers.emplace_back("Upload-Offset", QByteArray::number(it->data.size()));
                return r;
            }
            if (rq.body.size() > uploadChunkBytes)
                return error(413, "the chunk is larger than \"chunk_bytes\"");
            // Together with the check in U3, this makes the finished data exactly as long as
            // announced.
            if (it->data.size() + rq.body.size() > it->bytes)
                return error(400, "more bytes than announced");
            it->data.append(rq.body);
            Response r = noContent();
            r.headers.emplace_back("Upload-Offset", QByteArray::number(it->data.size()));
            return r;
        }
        // The unfinished upload is kept, so the client can send the rest and try again.
        if (it->data.size() != it->bytes)
            return error(409, "the upload is not complete");
        // Copied out before the erase, which invalidates `it`.
        const Upload done = *it;
        m_uploads.erase(it);
        const QFileInfo file(done.name);
        Track::Fields f;
        f.id = newTrackId();
        const QString base = file.completeBaseName();
        // Splits at the first separator, 3 characters long: "A - B - C.mp3" gives artist "A" and
        // title "B - C". Nothing in front of the separator means there is no artist to take.
        if (const qsizetype dash = base.indexOf(QStringLiteral(" - ")); dash > 0) {
            f.artist = base.left(dash).trimmed();
            f.title = base.mid(dash + 3).trimmed();
        } else {
            f.artist = QStringLiteral("Unknown artist");
            f.title = base;
        }
        // Covers names such as "A - .mp3", which leave no title; the full name is used instead.
        if (f.title.isEmpty())
            f.title = done.name;
        if (!file.suffix().isEmpty())
            f.format = file.suffix().toUpper();
        f.durationSeconds = wavSeconds(done.data);
        f.byteSize = done.data.size();
        tracks.append(Track(f));
        // Stored under the new id so that T2 can serve it, and by its original name in `uploaded`.
        audio.insert(f.id, done.data);
        uploaded.insert(done.name, done.data);
        return json(200, JsonObject{{QStringLiteral("id"), f.id}});
    }

    if (key == "D1") {
        // The query is not looked at; each search returns the same items.
        JsonObject o{{QStringLiteral("items"), externalItems}};
        if (providers)
            o.append(QStringLiteral("providers"), *providers);
        return json(200, std::move(o));
    }
    if (key == "D3") {
        // Only paths handed out by D2 are known. The entry holds the outside address, which
        // audioAnswer() takes as its key; the format given is a fallback for bytes without a known
        // signature.
        const auto it = m_streams.constFind(rq.path);
        if (it == m_streams.cend())
            return error(404, "no such stream");
        return audioAnswer(rq, *it, QStringLiteral("MP3"));
    }
    if (key == "D2" || key == "D4") {
        const auto o = objectBody();
        const QString url = o ? (*o)[u"url"].toString() : QString();
        const Json* item = nullptr;
        for (const Json& candidate : externalItems)
            if (candidate[u"url"].toString() == url)
                item = &candidate;
        // An address counts as known if it is listed in the search results or has audio of its
        // own.
        if (url.isEmpty() || (!item && !externalAudio.contains(url)))
            return error(404, "nothing is known at this address");
        if (key == "D2") {
            // Each call hands out a fresh path, and the earlier ones stay valid.
            const QByteArray path =
                "/api/discovery/audio/" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            m_streams.insert(path, url);
            return json(200, JsonObject{{QStringLiteral("stream_path"), QString::fromLatin1(path)},
                                        {QStringLiteral("format"), Json("MP3")}});
        }
        // Importing the same address again succeeds without adding a second track.
        if (importedUrls.contains(url))
            return noContent();
        Track::Fields f;
        f.id = newTrackId();
        f.title = item ? (*item)[u"title"].toString() : QFileInfo(url).baseName();
        f.artist = item ? (*item)[u"artist"].toString() : QStringLiteral("Unknown artist");
        f.durationSeconds = item ? (*item)[u"duration"].toDouble() : 0;
        if (const auto ext = externalAudio.constFind(url); ext != externalAudio.cend()) {
            audio.insert(f.id, *ext);
            f.byteSize = ext->size();
        } else {
            // Set before the size is derived, so that duration and byte size of the generated tone
            // agree.
            if (f.durationSeconds <= 0)
                f.durationSeconds = 30;
            f.byteSize = toneBytes(f.durationSeconds);
            // Registering the id is what lets T2 serve the track; audioAnswer() checks that it is
            // present and derives the note again from the id.
            m_tones.insert(f.id, toneFrequency(f.id));
        }
        tracks.append(Track(std::move(f)));
        importedUrls.append(url);
        return noContent();
    }
    return error(404, "not found");
}

// ------------------------------------------------------------------ generator

void FakeServer::generateLibrary(int trackCount, int playlistCount, quint32 seed) {
    // One generator feeds every choice below in sequence, so the same seed and counts rebuild the
    // same library, apart from the dates. Adding or removing a single draw shifts all that follow.
    QRandomGenerator rng(seed);
    const auto pick = [&rng](const auto& list) { return list[rng.bounded(int(std::size(list)))]; };
    // True in about `percent` of 100 cases: for 12, the draws 0 to 11.
    const auto chance = [&rng](int percent) { return int(rng.bounded(100)) < percent; };

    static const char* const firstWords[] = {"Северный", "Neon",  "Velvet",  "Тихий",     "Amber",
                                             "Полярный", "Glass", "Late",    "Кирпичный", "Paper",
                                             "Low",      "Белый", "Морской", "Hollow"};
    static const char* const secondWords[] = {"Ветер", "Harbor", "Static", "Океан",   "Coast",
                                              "Свет",  "Rivers", "Owls",   "Дом",     "Kites",
                                              "Tide",  "Сад",    "Motel",  "Lanterns"};
    static const char* const titleA[] = {"Ночной", "Silver", "Последний", "Slow",    "Весенний",
                                         "Broken", "Тёплый", "Electric",  "Далёкий", "Golden",
                                         "Синий",  "Quiet",  "Летний",    "Paper"};
    static const char* const titleB[] = {"город", "Lines",   "поезд",  "Motion", "дождь",
                                         "Echo",  "рассвет", "Dreams", "берег",  "Hours",
                                         "огонь", "Signal",  "вальс",  "Summer"};
    static const char* const albums[] = {"Первый снег", "Night Drive", "Полутона",   "Afterglow",
                                         "Станции",     "Blue Hour",   "Дом у моря", "Parallax",
                                         "Сигналы",     "Monochrome"};
    static const char* const genres[] = {"Electronic", "Indie",     "Jazz", "Ambient",  "Rock",
                                         "Hip-Hop",    "Classical", "Folk", "Synthwave"};
    static const char* const mixNames[] = {"Утренний кофе",   "Для пробежки",   "Late Night Drive",
                                           "Фокус",           "Дождливый день", "Road Trip",
                                           "Перед сном",      "Вечеринка",      "Chill",
                                           "Работа без слов", "Лето 2023",      "Старые любимые"};
    static const char* const reasons[] = {"Похоже на то, что ты слушаешь",
                                          "Новое для тебя из библиотеки",
                                          "Исполнитель из избранного", "Давно не слушал"};

    // Library data from before is dropped. Accounts, sessions, posted events, open uploads and the
    // list of imported addresses are not touched here.
    tracks.clear();
    audio.clear();
    playlists.clear();
    liked.clear();
    hidden.clear();
    embeddings.clear();
    recommendations.clear();
    externalItems.clear();
    m_tones.clear();

    // A fixed cast of artists, some with many tracks and some with few.
    const int artistCount = std::clamp(trackCount / 6, 3, 60);
    QStringList artistNames;
    // Names are drawn until the cast is full. A repeated one gets its position appended, such as
    // "Neon Harbor 5", so every turn adds a distinct name and the loop ends.
    while (artistNames.size() < artistCount) {
        QString name =
            QString::fromUtf8(pick(firstWords)) + u' ' + QString::fromUtf8(pick(secondWords));
        if (artistNames.contains(name))
            name += QStringLiteral(" %1").arg(artistNames.size() + 1);
        artistNames.append(name);
    }

    tracks.reserve(trackCount);
    for (int n = 0; n < trackCount; ++n) {
        Track::Fields f;
        f.id = QStringLiteral("trk-%1").arg(n + 1, 5, 10, QLatin1Char('0'));
        // Skewed towards the first artists, as real libraries are.
        const double skew = rng.generateDouble();
        // Squaring the draw favours low indexes: with 20 artists, 0.5 gives 0.25 * 20 = 5, so
        // about half the tracks go to the first five.
        f.artist = artistNames[std::min(artistCount - 1, int(skew * skew * artistCount))];
        f.title = QString::fromUtf8(pick(titleA)) + u' ' + QString::fromUtf8(pick(titleB));
        f.album = chance(12) ? QString() : QString::fromUtf8(pick(albums));
        f.genre = chance(10) ? QString() : QString::fromUtf8(pick(genres));
        f.durationSeconds = std::round((90 + rng.generateDouble() * 360) * 100) / 100;
        if (chance(30)) {
            f.format = QStringLiteral("FLAC");
            const int kind = int(rng.bounded(100));
            // About 60 in 100 are 44.1 kHz with 16 bits, 25 are 48 kHz and 15 are 96 kHz, both
            // with 24 bits.
            f.sampleRate = kind < 60 ? 44100 : kind < 85 ? 48000 : 96000;
            f.bitDepth = kind < 60 ? 16 : 24;
            // Raw stereo bytes per second scaled by 0.55: 44100 * 16 * 2 / 8 * 0.55 is 97020.
            // ToneFile turns that size into a mono tone at about 48510 Hz, within its limits.
            const double bytesPerSecond = double(*f.sampleRate) * *f.bitDepth * 2 / 8 * 0.55;
            f.byteSize = qint64(f.durationSeconds * bytesPerSecond);
        } else {
            f.format = QStringLiteral("MP3");
            static constexpr int kbps[] = {128, 192, 256, 320, 320};
            // 125 bytes per second make one kilobit, so 320 gives 40000. That rate is listed twice
            // and is drawn twice as often as the others.
            f.byteSize = qint64(f.durationSeconds * pick(kbps) * 125) + 4096;
            if (chance(50))
                f.sampleRate = 44100;
        }
        f.byteSize += f.byteSize % 2; // whole 16-bit samples in the generated WAV
        f.liked = chance(15);
        if (f.liked)
            liked.insert(f.id);
        m_tones.insert(f.id, toneFrequency(f.id));
        tracks.append(Track(std::move(f)));
    }
    // Continues after the generated ids, so imported and uploaded tracks get new ones.
    m_nextNumber = trackCount + 1;

    for (int p = 0; p < playlistCount; ++p) {
        Playlist list;
        list.id = QStringLiteral("pl-%1").arg(p + 1, 3, 10, QLatin1Char('0'));
        // The names repeat after the twelfth; the thirteenth playlist takes the first name again
        // with " 2" added.
        list.name = QString::fromUtf8(mixNames[p % std::size(mixNames)]);
        if (p >= int(std::size(mixNames)))
            list.name += QStringLiteral(" %1").arg(p / int(std::size(mixNames)) + 1);
        // Between 10 and 40 tracks, but no more than exist, which the shuffle below depends on.
        const int size = std::min(trackCount, 10 + int(rng.bounded(31)));
        QList<int> order(trackCount);
        std::iota(order.begin(), order.end(), 0);
        for (int i = 0; i < size; ++i) {
            // A partial shuffle: place i receives a random one of the tracks not yet taken, so no
            // track appears twice in a playlist.
            std::swap(order[i], order[i + int(rng.bounded(trackCount - i))]);
            list.trackIds.append(tracks[order[i]].id());
        }
        playlists.append(std::move(list));
    }

    // Fingerprints cluster by genre, so tracks of one genre sound alike.
    constexpr int dims = 512;
    QHash<QString, std::vector<double>> centres;
    // Every third track gets a fingerprint; the rest have none.
    for (int n = 0; n < trackCount; n += 3) {
        const Track& t = tracks[n];
        std::vector<double>& centre = centres[t.genre()];
        // The first track met from a genre sets its centre. Tracks without a genre share one under
        // the empty name.
        if (centre.empty()) {
            centre.resize(dims);
            for (double& x : centre)
                x = rng.generateDouble() * 2 - 1;
        }
        std::vector<double> v(dims);
        double norm = 0;
        for (int d = 0; d < dims; ++d) {
            // Values spread up to 0.6 around a centre lying between -1 and 1. The vector is then
            // scaled to length 1, and the numbers are rounded to five decimals when written out.
            v[d] = centre[d] + (rng.generateDouble() * 2 - 1) * 0.6;
            norm += v[d] * v[d];
        }
        norm = std::sqrt(norm);
        JsonArray values;
        values.reserve(dims);
        for (double x : v)
            values.emplace_back(std::round(x / norm * 1e5) / 1e5);
        embeddings.emplace_back(JsonObject{{QStringLiteral("id"), t.id()},
                                           {QStringLiteral("model"), Json("clap-512")},
                                           {QStringLiteral("values"), std::move(values)}});
    }

    // Listening of the last two weeks, ending today (UTC).
    const QDate today = QDateTime::currentDateTimeUtc().date();
    JsonArray daily;
    double total = 0;
    // Fourteen days with the oldest first; about one in five has no listening.
    for (int d = 13; d >= 0; --d) {
        const double seconds = chance(20) ? 0.0 : std::round(rng.generateDouble() * 5400);
        total += seconds;
        daily.emplace_back(
            JsonObject{{QStringLiteral("date"), today.addDays(-d).toString(Qt::ISODate)},
                       {QStringLiteral("seconds"), seconds}});
    }
    JsonArray top;
    double share = total * 0.3;
    // Shares of the total rather than sums over tracks: 10000 seconds give 3000, 1800, 1080, 648
    // and 389.
    for (int i = 0; i < std::min(5, artistCount); ++i, share *= 0.6)
        top.emplace_back(JsonObject{{QStringLiteral("artist"), artistNames[i]},
                                    {QStringLiteral("seconds"), std::round(share)}});
    // Counts one play per 210 seconds: 21000 seconds make 100 plays and at most 60 unique tracks.
    const auto plays = qint64(total / 210);
    stats =
        JsonObject{{QStringLiteral("listened_seconds"), total},
                   {QStringLiteral("plays"), plays},
                   {QStringLiteral("unique_tracks"), std::min<qint64>(trackCount, plays * 3 / 5)},
                   {QStringLiteral("daily"), std::move(daily)},
                   {QStringLiteral("top_artists"), std::move(top)}};
    qint64 used = 0;
    for (const Track& t : std::as_const(tracks))
        used += t.byteSize();
    // A snapshot: S2 keeps sending these numbers after later uploads or imports.
    storage = JsonObject{{QStringLiteral("used_bytes"), used},
                         {QStringLiteral("limit_bytes"), storageLimitBytes}};

    for (int i = 0; i < std::min(24, trackCount); ++i) {
        // Steps through the library by 7 from a start set by the seed: seed 1 with 100 tracks
        // gives indexes 1, 8, 15. With a track count divisible by 7, the walk may come round to
        // the same tracks again.
        const Track& t = tracks[int((qint64(i) * 7 + seed) % trackCount)];
        // The track is copied in its present form, so later edits and likes do not show in the
        // recommendations.
        recommendations.append(Json(JsonObject{{QStringLiteral("track"), serverTrack(t)},
                                               {QStringLiteral("reason"), Json(pick(reasons))}}));
    }

    static const char* const sources[] = {"soundcloud", "youtube", "bandcamp"};
    static const char* const hosts[] = {
        "https://soundcloud.com/",
        "https://www.youtube.com/watch?v=", "https://bandcamp.com/track/"};
    for (int i = 0; i < 6; ++i) {
        const int s = i % 3;
        const QString slug = QStringLiteral("fake-%1-%2").arg(seed).arg(i + 1);
        // These items come without audio, so D3 plays a generated tone as long as the `duration`
        // given here. The address ends in the slug, which keeps the six apart.
        externalItems.emplace_back(JsonObject{
            {QStringLiteral("id"), slug},
            {QStringLiteral("source"), Json(sources[s])},
            {QStringLiteral("title"),
             QString::fromUtf8(pick(titleA)) + u' ' + QString::fromUtf8(pick(titleB))},
            {QStringLiteral("artist"),
             QString::fromUtf8(pick(firstWords)) + u' ' + QString::fromUtf8(pick(secondWords))},
            {QStringLiteral("url"), QString::fromUtf8(hosts[s]) + slug},
            {QStringLiteral("duration"), std::round((120 + rng.generateDouble() * 200) * 10) / 10},
        });
    }
    // A null error marks a provider that answered normally; D1 sends this list along with the
    // items.
    providers = Json(JsonArray{
        JsonObject{{QStringLiteral("name"), Json("soundcloud")}, {QStringLiteral("error"), Json()}},
        JsonObject{{QStringLiteral("name"), Json("youtube")}, {QStringLiteral("error"), Json()}},
        JsonObject{{QStringLiteral("name"), Json("bandcamp")}, {QStringLiteral("error"), Json()}},
    });
}
