/*
 * Drives FakeServer over real local HTTP and checks both what a client receives and what the
 * server records or stores. Most tests fill the server's public state, sign in through login, send
 * requests with call, and then compare the Answer with the server's members. The token member
 * carries the sign-in from one request to the next, so a test changes user by assigning to it.
 * init builds a new server and client for each run and cleanup destroys them, which lets each test
 * count requests, tracks and connections from zero.
 */
#include "support/fakeserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// What the client saw: status 0 when no answer came at all.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // names in lower case

    // Parses the body anew on each call, so tests that look at several members keep the result in
    // a local.
    [[nodiscard]] Json json() const { return Json::parse(body); }
};

// Request bodies with addresses in them are built, not written out: moc reads
// a "//" inside a raw string as the start of a comment.
QByteArray urlBody(const QString& url) {
    return Json(JsonObject{{QStringLiteral("url"), url}}).dump();
}

// Keeps the order in which the object yields its members. A comparison with a fixed list therefore
// checks the order of the keys as well as their presence.
QStringList keysOf(const Json& value) {
    QStringList keys;
    for (const auto& [key, member] : value.toObject())
        keys.append(key);
    return keys;
}

} // namespace

// Qt Test runs the private slots as tests, while the helpers in the plain private section are not
// picked up. A slot whose name ends in _data fills the table for the test of the same name, which
// then runs once per row with its own init and cleanup.
class TestFakeServer : public QObject {
    Q_OBJECT

private:
    // Both exist only between init and cleanup. Replies belong to the network manager until finish
    // schedules their deletion.
    std::unique_ptr<FakeServer> server;
    std::unique_ptr<QNetworkAccessManager> nam;
    // The token the client presents, apart from server->token, which is the server's side. While
    // it is empty, requests carry no Authorization header.
    QString token;

    // Sends a request and returns at once with the unfinished reply, which has to go to finish to
    // be waited for and released. A non-empty body is labelled as JSON unless the caller's headers
    // say otherwise.
    QNetworkReply* start(const QByteArray& method, const QString& pathAndQuery,
                         const QByteArray& body = {}, const Headers& headers = {}) {
        QNetworkRequest request(server->url(pathAndQuery));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The caller's headers come last so that they can replace the ones set above. The uploads
        // test relies on this to send application/octet-stream instead of JSON.
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        // Only head() tells the client that no body follows the length.
        if (method == "HEAD")
            return nam->head(request);
        return nam->sendCustomRequest(request, method, body);
    }

    // Turns a reply into an Answer by running the event loop until it has finished, for at most 20
    // seconds. A timeout only warns, and the Answer then holds whatever had arrived by that time.
    static Answer finish(QNetworkReply* reply) {
        // A spy sees only signals sent after its creation, so waiting on a reply that is already
        // finished would use up the whole timeout.
        if (!reply->isFinished()) {
            QSignalSpy finished(reply, &QNetworkReply::finished);
            if (!finished.wait(20000))
                qWarning("no answer in time");
        }
        Answer a;
        // The attribute is unset when no status line arrived, and toInt then gives 0.
        // faultDropClosesWithoutAnswer depends on that value.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.error = reply->error();
        a.body = reply->readAll();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            a.headers.insert(name.toLower(), value);
        // Deletion waits for the event loop, as Qt asks for replies. The Answer holds its own
        // copies and outlives the reply.
        reply->deleteLater();
        return a;
    }

    // The blocking round trip used by most tests. Server signals can fire while it waits, since
    // the wait runs the event loop.
    Answer call(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                const Headers& headers = {}) {
        return finish(start(method, pathAndQuery, body, headers));
    }

    // Signs in with the account that a new server already knows and keeps the token for later
    // calls. A failed check returns from this helper only: the test is marked as failed, but its
    // body goes on.
    void login() {
        const Answer a = call("POST", QStringLiteral("/api/auth/login"),
                              R"({"username":"anna","password":"correct horse battery staple"})");
        QCOMPARE(a.status, 200);
        token = a.json()[u"token"].toString();
        QVERIFY(!token.isEmpty());
    }

private slots:
    void init() {
        // A new server per run means that tokens, tracks, faults and recorded requests cannot leak
        // from one test or data row into the next. It must listen before a test asks it for a URL
        // or a port.
        server = std::make_unique<FakeServer>();
        QVERIFY(server->listen());
        nam = std::make_unique<QNetworkAccessManager>();
        // Redirects are not followed by default here, so the redirect test can see the 302 itself.
        // That test overrides the policy for a single request.
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        token.clear();
    }

    void cleanup() {
        // The client goes first, taking its open replies with it, so none of them is still waiting
        // on the server when that is destroyed.
        nam.reset();
        server.reset();
    }

    // Other code appends paths that begin with a slash to the base URL, as the redirect test does,
    // so a trailing slash would double it.
    void baseUrlHasNoTrailingSlash() {
        QVERIFY(server->baseUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
        QVERIFY(!server->baseUrl().endsWith(u'/'));
        QCOMPARE(QUrl(server->baseUrl()).port(), int(server->port()));
    }

    void signIn_data() {
        // The columns are matched by name and type in QFETCH, and each row has to supply its
        // values in this same order.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");

        QTest::newRow("right")
            << QByteArray(R"({"username":"anna","password":"correct horse battery staple"})") << 200
            << "anna";
        // The name column holds the spelling expected in the answer, not the one sent. Refused
        // rows leave it empty because signIn returns before reading it.
        QTest::newRow("other letter case, server's spelling back")
            << QByteArray(R"({"username":"ANNA","password":"correct horse battery staple"})") << 200
            << "anna";
        QTest::newRow("wrong password")
            << QByteArray(R"({"username":"anna","password":"correct horse"})") << 400 << "";
        QTest::newRow("password with blanks around is another password")
            << QByteArray(R"({"username":"anna","password":" correct horse battery staple"})")
            << 400 << "";
        QTest::newRow("unknown user")
            << QByteArray(R"({"username":"boris","password":"correct horse battery staple"})")
            << 400 << "";
        // start still labels this body as JSON, so the refusal has to come from parsing the body
        // and not from its content type.
        QTest::newRow("not JSON") << QByteArray("username=anna") << 400 << "";
    }

    void signIn() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, name);
        const Answer a = call("POST", QStringLiteral("/api/auth/login"), body);
        QCOMPARE(a.status, status);
        QCOMPARE(a.headers.value("content-type"), QByteArray("application/json"));
        const Json json = a.json();
        // A refused sign-in must answer with an error text and leave no token behind on the
        // server.
        if (status != 200) {
            QVERIFY(json[u"error"].isString());
            QVERIFY(server->token.isEmpty());
            return;
        }
        QCOMPARE(keysOf(json), (QStringList{"token", "user"}));
        // server->token follows the latest sign-in, so right after this one it equals the token in
        // the answer.
        QCOMPARE(json[u"token"].toString(), server->token);
        QVERIFY(server->token.size() >= 16);
        QCOMPARE(json[u"user"][u"username"].toString(), name);
        QCOMPARE(json[u"user"][u"is_admin"].toBool(), false);
        // Each sign-in issues a new token.
        const Answer again = call("POST", QStringLiteral("/api/auth/login"), body);
        QVERIFY(again.json()[u"token"].toString() != json[u"token"].toString());
    }

    // Each row is named after the route key under which the server records the request, and
    // authEnforced uses that name for its lookup. The bodies are left out and some ids do not
    // exist, so a 401 also shows that the token is checked before the body or the id.
    void authEnforced_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        const QList<std::tuple<const char*, const char*, const char*>> routes = {
            {"A3", "GET", "/api/auth/me"},
            {"A4", "POST", "/api/auth/logout"},
            {"A5", "POST", "/api/admin/users"},
            {"T1", "GET", "/api/tracks?limit=5000"},
            {"T2", "GET", "/api/tracks/trk-00001/stream"},
            {"T3", "PUT", "/api/tracks/trk-00001"},
            {"T4", "PUT", "/api/tracks/trk-00001/like"},
            {"T5", "PUT", "/api/tracks/trk-00001/hide"},
            {"P1", "GET", "/api/playlists"},
            {"P2", "GET", "/api/playlists/pl-001"},
            {"P3", "POST", "/api/playlists"},
            {"P4", "PUT", "/api/playlists/pl-001"},
            {"S1", "GET", "/api/stats"},
            {"S2", "GET", "/api/storage"},
            {"S3", "GET", "/api/offline/embeddings"},
            {"E1", "POST", "/api/events"},
            {"R1", "GET", "/api/recommendations?discovery=0.45&limit=24"},
            {"U1", "POST", "/api/uploads"},
            {"U2", "PUT", "/api/uploads/x"},
            {"U3", "POST", "/api/uploads/x/complete"},
            {"U4", "DELETE", "/api/uploads/x"},
            {"D1", "GET", "/api/discovery/search?q=ab"},
            {"D2", "POST", "/api/discovery/resolve"},
            {"D3", "GET", "/api/discovery/audio/0b7e3f0e-58f4-4a1b-9a55-2d3c8d0b1f6e"},
            {"D4", "POST", "/api/discovery/import"},
        };
        for (const auto& [key, method, path] : routes)
            QTest::newRow(key) << QByteArray(method) << QString::fromLatin1(path);
    }

    void authEnforced() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // Five tracks and one playlist give the changing routes something they could alter. The
        // final size check shows that refused requests neither added nor removed tracks.
        server->generateLibrary(5, 1);
        const QByteArray key = QTest::currentDataTag();
        // The empty token sends no Authorization header at all, and the second one sends a Bearer
        // value the server did not issue. Both must give the same answer.
        for (const QString& presented : {QString(), QStringLiteral("not-a-token")}) {
            token = presented;
            const Answer a = call(method, path);
            QCOMPARE(a.status, 401);
            QCOMPARE(a.body, QByteArray(R"({"error":"unauthorized"})"));
            QCOMPARE(a.headers.value("content-type"), QByteArray("application/json"));
        }
        // Refused requests are recorded under their route too, one for each of the two tokens.
        QCOMPARE(server->requestsFor(key).size(), 2);
        QCOMPARE(server->tracks.size(), 5);
    }

    // Lists a route's request beside the expected status, recorded route key and shape of the
    // answer. Audio streams and the later upload steps need more set-up and have tests of their
    // own.
    void routes_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<QStringList>("keys"); // of an object answer; "[]" for an array

        // A one-element marker stands for an array, which leaves the empty list free to mean that
        // no body is expected.
        const QStringList array{"[]"};
        // The order matters, because keysOf returns the keys as the answer lists them.
        const QStringList track{
            "id",        "title",       "artist",    "album", "genre", "format", "duration_seconds",
            "byte_size", "sample_rate", "bit_depth", "liked"};
        QTest::newRow("A3") << QByteArray("GET") << "/api/auth/me" << QByteArray() << 200
                            << QByteArray("A3") << QStringList{"username", "is_admin"};
        QTest::newRow("A4") << QByteArray("POST") << "/api/auth/logout" << QByteArray() << 204
                            << QByteArray("A4") << QStringList();
        // The token is valid here, so the answer is 403 and not 401: the account is known but
        // server->isAdmin is not set.
        QTest::newRow("A5 needs an administrator")
            << QByteArray("POST") << "/api/admin/users"
            << QByteArray(R"({"username":"boris","password":"twelve chars!"})") << 403
            << QByteArray("A5") << QStringList{"error"};
        QTest::newRow("T1") << QByteArray("GET") << "/api/tracks?limit=5000" << QByteArray() << 200
                            << QByteArray("T1") << array;
        // An edit answers with the whole track, unlike the like and hide routes, which answer 204
        // with no body.
        QTest::newRow("T3") << QByteArray("PUT") << "/api/tracks/trk-00002"
                            << QByteArray(
                                   R"({"title":"Новое","artist":"Кто-то","album":"","genre":""})")
                            << 200 << QByteArray("T3") << track;
        QTest::newRow("T3 unknown track")
            << QByteArray("PUT") << "/api/tracks/nope" << QByteArray(R"({"title":"x"})") << 404
            << QByteArray("T3") << QStringList{"error"};
        QTest::newRow("T4") << QByteArray("PUT") << "/api/tracks/trk-00002/like"
                            << QByteArray(R"({"enabled":true})") << 204 << QByteArray("T4")
                            << QStringList();
        // The body is valid JSON but lacks the enabled member. The server must refuse it and not
        // fall back to a default.
        QTest::newRow("T4 without a flag")
            << QByteArray("PUT") << "/api/tracks/trk-00002/like" << QByteArray(R"({"on":1})") << 400
            << QByteArray("T4") << QStringList{"error"};
        QTest::newRow("T5") << QByteArray("PUT") << "/api/tracks/trk-00002/hide"
                            << QByteArray(R"({"enabled":false})") << 204 << QByteArray("T5")
                            << QStringList();
        QTest::newRow("P1") << QByteArray("GET") << "/api/playlists" << QByteArray() << 200
                            << QByteArray("P1") << array;
        QTest::newRow("P2") << QByteArray("GET") << "/api/playlists/pl-001" << QByteArray() << 200
                            << QByteArray("P2") << array;
        QTest::newRow("P3") << QByteArray("POST") << "/api/playlists"
                            << QByteArray(R"({"name":"Новый микс"})") << 201 << QByteArray("P3")
                            << QStringList{"id", "name"};
        QTest::newRow("P4") << QByteArray("PUT") << "/api/playlists/pl-001"
                            << QByteArray(R"({"track_ids":["trk-00003","trk-00001"]})") << 204
                            << QByteArray("P4") << QStringList();
        QTest::newRow("S1") << QByteArray("GET") << "/api/stats" << QByteArray() << 200
                            << QByteArray("S1")
                            << QStringList{"listened_seconds", "plays", "unique_tracks", "daily",
                                           "top_artists"};
        QTest::newRow("S2") << QByteArray("GET") << "/api/storage" << QByteArray() << 200
                            << QByteArray("S2") << QStringList{"used_bytes", "limit_bytes"};
        QTest::newRow("S3") << QByteArray("GET") << "/api/offline/embeddings" << QByteArray() << 200
                            << QByteArray("S3") << array;
        // The adjacent raw strings join into one body. The split only keeps the source lines
        // short.
        QTest::newRow("E1") << QByteArray("POST") << "/api/events"
                            << QByteArray(R"({"events":[{"id":"e1","track_id":"trk-00001",)"
                                          R"("listened_seconds":30.0,"skipped":false,)"
                                          R"("played_at":"2024-05-01T10:00:00.000Z"}]})")
                            << 204 << QByteArray("E1") << QStringList();
        QTest::newRow("R1") << QByteArray("GET") << "/api/recommendations?discovery=1.0&limit=24"
                            << QByteArray() << 200 << QByteArray("R1") << array;
        QTest::newRow("U1") << QByteArray("POST") << "/api/uploads"
                            << QByteArray(R"({"name":"song.mp3","bytes":3})") << 201
                            << QByteArray("U1") << QStringList{"id", "chunk_bytes"};
        QTest::newRow("D1") << QByteArray("GET") << "/api/discovery/search?q=ab" << QByteArray()
                            << 200 << QByteArray("D1") << QStringList{"items", "providers"};
        // The routes test registers no external audio, so the server has to accept this address by
        // itself. The next row shows that it does not accept just any address.
        QTest::newRow("D2") << QByteArray("POST") << "/api/discovery/resolve"
                            << urlBody("https://soundcloud.com/fake-1-1") << 200 << QByteArray("D2")
                            << QStringList{"stream_path", "format"};
        QTest::newRow("D2 unknown url")
            << QByteArray("POST") << "/api/discovery/resolve" << urlBody("https://example.org/x")
            << 404 << QByteArray("D2") << QStringList{"error"};
        QTest::newRow("D4") << QByteArray("POST") << "/api/discovery/import"
                            << urlBody("https://bandcamp.com/track/fake-1-3") << 204
                            << QByteArray("D4") << QStringList();
        // An unknown path and a known path with the wrong method are told apart as 404 and 405.
        // Both are recorded with an empty route key.
        QTest::newRow("unknown path") << QByteArray("GET") << "/api/nothing" << QByteArray() << 404
                                      << QByteArray() << QStringList{"error"};
        QTest::newRow("known path, other method")
            << QByteArray("DELETE") << "/api/tracks" << QByteArray() << 405 << QByteArray()
            << QStringList{"error"};
    }

    void routes() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, route);
        QFETCH(QStringList, keys);
        // Thirty tracks and three playlists provide the ids the rows name, such as trk-00003 and
        // pl-001.
        server->generateLibrary(30, 3);
        login();
        // login has just made a request of its own. Without clearing it, the count below would be
        // 2 and first() would be the sign-in.
        server->clearRequests();

        const Answer a = call(method, path, body);
        QCOMPARE(a.status, status);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().first().route, route);
        // These are the 204 answers. HTTP forbids a Content-Length header on that status, so its
        // absence is checked as well as the empty body.
        if (keys.isEmpty()) {
            QVERIFY(a.body.isEmpty());
            QVERIFY(!a.headers.contains("content-length"));
            return;
        }
        QCOMPARE(a.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(a.headers.value("content-length").toLongLong(), qint64(a.body.size()));
        const Json json = a.json();
        // For arrays the test asks for at least one element, each a non-empty object, but does not
        // compare element keys. An empty array would pass the loop unnoticed, hence the separate
        // check before it.
        if (keys == QStringList{"[]"}) {
            QVERIFY(json.isArray());
            QVERIFY(!json.toArray().empty());
            for (const Json& item : json.toArray())
                QVERIFY(item.isObject() && !item.toObject().empty());
        } else {
            QCOMPARE(keysOf(json), keys);
        }
    }

    // Checks the limit parameter, the form of each track on the wire, and that the liked flag
    // agrees with the server's own set.
    void trackList() {
        server->generateLibrary(12, 2);
        login();
        const Answer five = call("GET", QStringLiteral("/api/tracks?limit=5"));
        QCOMPARE(five.json().toArray().size(), 5u);
        const Answer all = call("GET", QStringLiteral("/api/tracks?limit=5000"));
        const JsonArray tracks = all.json().toArray();
        QCOMPARE(tracks.size(), 12u);
        for (qsizetype i = 0; i < 12; ++i) {
            // The server's form: the record's keys without the client's own two.
            QCOMPARE(keysOf(tracks[i]), (QStringList{"id", "title", "artist", "album", "genre",
                                                     "format", "duration_seconds", "byte_size",
                                                     "sample_rate", "bit_depth", "liked"}));
            // Reads the answer back with the client's own parser, so a mismatch between the two
            // forms shows up here. The local path must stay unset, as the server has no such value
            // to send.
            const Track t = Track::fromJson(tracks[i]);
            QCOMPARE(t.id(), server->tracks[i].id());
            QCOMPARE(t.byteSize(), server->tracks[i].byteSize());
            QVERIFY(!t.localPath());
        }
        // A limit of 0 means an empty list, not the absence of a limit.
        QCOMPARE(call("GET", QStringLiteral("/api/tracks?limit=0")).json().toArray().size(), 0u);

        // A like reaches the list; so does one set directly on the server.
        const QString id = server->tracks[0].id();
        // Switching on and then off shows that the flag in the body is obeyed both ways. The loop
        // ends with the like removed, which the step after it needs.
        for (const bool on : {true, false}) {
            QCOMPARE(call("PUT", "/api/tracks/" + id + "/like",
                          on ? R"({"enabled":true})" : R"({"enabled":false})")
                         .status,
                     204);
            QCOMPARE(server->liked.contains(id), on);
            // Index 0 is the same track throughout, because the list keeps the order of
            // server->tracks.
            QCOMPARE(
                call("GET", QStringLiteral("/api/tracks")).json().toArray()[0][u"liked"].toBool(),
                on);
        }
        // Nothing but this insert can make the last check true, since the loop left the set
        // without the id. The server must read the set when it answers and not keep an earlier
        // list.
        server->liked.insert(id);
        QCOMPARE(call("GET", QStringLiteral("/api/tracks")).json().toArray()[0][u"liked"].toBool(),
                 true);
    }

    // The content is the ten digits 0 to 9, so each byte equals its own offset and the expected
    // slices can be read off the range. Both ends are inclusive: bytes=2-5 gives the four bytes
    // 2345.
    void byteRanges_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentRange");

        QTest::newRow("whole") << QByteArray() << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("middle") << QByteArray("bytes=2-5") << 206 << QByteArray("2345")
                                << QByteArray("bytes 2-5/10");
        QTest::newRow("from offset")
            << QByteArray("bytes=7-") << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
        // A suffix counts from the end: the last 3 of 10 bytes start at 10 - 3 = 7, which gives
        // 7-9.
        QTest::newRow("suffix") << QByteArray("bytes=-3") << 206 << QByteArray("789")
                                << QByteArray("bytes 7-9/10");
        // The end is cut to the last offset, 9, while a start at or past the size is an error.
        // Offset 10 is the first one outside a ten-byte file.
        QTest::newRow("end past the file")
            << QByteArray("bytes=8-100") << 206 << QByteArray("89") << QByteArray("bytes 8-9/10");
        QTest::newRow("start past the file")
            << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
        // An unknown unit makes the server ignore the header and send the whole file with 200.
        QTest::newRow("not a byte range, whole file")
            << QByteArray("pages=1-2") << 200 << QByteArray("0123456789") << QByteArray();
    }

    void byteRanges() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentRange);
        // Audio is registered under a bare id with no matching entry in server->tracks, which is
        // enough for the stream route.
        server->audio.insert(QStringLiteral("a1"), "0123456789");
        login();
        Headers headers;
        // The row without a range sends no header at all, which is different from an empty one.
        if (!range.isEmpty())
            headers.append({"Range", range});
        const Answer a = call("GET", QStringLiteral("/api/tracks/a1/stream"), {}, headers);
        QCOMPARE(a.status, status);
        // A missing header reads as an empty array, so rows with an empty value here expect no
        // Content-Range.
        QCOMPARE(a.headers.value("content-range"), contentRange);
        // For 416 just the status and the range header are settled. Its body is not compared.
        if (status == 416)
            return;
        QCOMPARE(a.body, body);
        QCOMPARE(a.headers.value("content-length"), QByteArray::number(body.size()));
        QCOMPARE(a.headers.value("accept-ranges"), QByteArray("bytes"));

        QCOMPARE(call("GET", QStringLiteral("/api/tracks/missing/stream")).status, 404);
    }

    // Checks the audio the server makes up for generated tracks: its length must match the track's
    // byteSize, and each slice must equal the same part of the whole.
    void generatedAudio() {
        server->generateLibrary(4, 1);
        login();
        // Real sizes run to tens of megabytes; two smaller copies keep the test light.
        for (int i : {0, 1}) {
            // The fields are copied out, changed and turned into a new Track, which then replaces
            // the old entry.
            Track::Fields f = server->tracks[i].fields();
            // One even and one odd size, so the served length has to follow byteSize exactly and
            // cannot be rounded to a pair of bytes.
            f.byteSize = i == 0 ? 600000 : 2000001;
            server->tracks[i] = Track(f);
        }
        // All four tracks are asked, including the two still at full size. HEAD makes this cheap,
        // as the length is announced but no audio is sent.
        for (const Track& t : server->tracks) {
            const Answer head = call("HEAD", "/api/tracks/" + t.id() + "/stream");
            QCOMPARE(head.status, 200);
            QCOMPARE(head.headers.value("content-length").toLongLong(), t.byteSize());
        }
        // Just the two reduced tracks are downloaded. mid returns a copy of the list that lives as
        // long as the loop.
        for (const Track& t : server->tracks.mid(0, 2)) {
            const Answer whole = call("GET", "/api/tracks/" + t.id() + "/stream");
            QCOMPARE(whole.status, 200);
            QCOMPARE(qint64(whole.body.size()), t.byteSize());
            QCOMPARE(whole.headers.value("content-type"), QByteArray("audio/wav"));
            QVERIFY(whole.body.startsWith("RIFF"));
            // In a RIFF file the form name follows the 4-byte tag and the 4-byte size, hence
            // offset 8. The fmt chunk comes straight after it.
            QCOMPARE(whole.body.mid(8, 8), QByteArray("WAVEfmt "));
            // Slices are the same bytes as the whole, across the header's end too.
            const qint64 mid = t.byteSize() / 2 + 1;
            // The ranges are the exact 44-byte header, a slice that crosses its end, a long one
            // from the middle and the last five bytes. For 600000 bytes mid is 300001, an odd
            // offset, so that slice does not start on an even byte.
            for (const auto& [from, to] : {std::pair<qint64, qint64>{0, 43},
                                           {40, 4000},
                                           {mid, mid + 70001},
                                           {t.byteSize() - 5, t.byteSize() - 1}}) {
                const QByteArray range =
                    "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(to);
                const Answer part =
                    call("GET", "/api/tracks/" + t.id() + "/stream", {}, {{"Range", range}});
                QCOMPARE(part.status, 206);
                // Both ends are inclusive, hence the + 1: the range 0-43 holds 44 bytes.
                QCOMPARE(part.body, whole.body.mid(from, to - from + 1));
            }
        }
        // Paced answers arrive whole too.
        server->audioBytesPerSecond = 4 * 1024 * 1024;
        // The first track was cut to 600000 bytes, which takes about 0.14 seconds at 4 MiB per
        // second. A full-size track would slow the test noticeably.
        const Track& first = server->tracks.first();
        QCOMPARE(qint64(call("GET", "/api/tracks/" + first.id() + "/stream").body.size()),
                 first.byteSize());
    }

    // Checks that a fault replaces the status, body and content type of a route's answer, and that
    // it can be set by route key or by path.
    void faultWithStatusBodyAndType() {
        server->generateLibrary(3, 1);
        login();
        server->fail("T1", {503, "down for maintenance", "text/plain"});
        // No number of times is given, so the fault answers each request until clearFaults.
        // faultTimes covers the limited kind.
        for (int i = 0; i < 2; ++i) {
            const Answer a = call("GET", QStringLiteral("/api/tracks?limit=5000"));
            QCOMPARE(a.status, 503);
            QCOMPARE(a.body, QByteArray("down for maintenance"));
            QCOMPARE(a.headers.value("content-type"), QByteArray("text/plain"));
        }
        server->clearFaults();
        QCOMPARE(call("GET", QStringLiteral("/api/tracks")).status, 200);

        // JSON text under another content type, by path instead of route key.
        server->fail("/api/stats", {200, R"({"plays":1})", "text/plain"});
        // A fault need not be a failure: with status 200 it swaps in a body that the computed
        // statistics would not produce.
        const Answer text = call("GET", QStringLiteral("/api/stats"));
        QCOMPARE(text.status, 200);
        QCOMPARE(text.headers.value("content-type"), QByteArray("text/plain"));
        QCOMPARE(text.body, QByteArray(R"({"plays":1})"));
    }

    // Faults set on the same route queue up and do not replace each other: two answers of 500,
    // then one of 502, then the normal answer.
    void faultTimes() {
        login();
        FakeServer::Fault disk{500, R"({"error":"disk"})"};
        disk.times = 2;
        server->fail("S2", disk);
        FakeServer::Fault gateway{502};
        gateway.times = 1;
        server->fail("S2", gateway);
        QCOMPARE(call("GET", QStringLiteral("/api/storage")).status, 500);
        QCOMPARE(call("GET", QStringLiteral("/api/storage")).json()[u"error"].toString(),
                 QStringLiteral("disk"));
        QCOMPARE(call("GET", QStringLiteral("/api/storage")).status, 502);
        QCOMPARE(call("GET", QStringLiteral("/api/storage")).status, 200);
        // A fault fails even a request without a token: it stands for the server's own trouble.
        token.clear();
        FakeServer::Fault once{500};
        once.times = 1;
        server->fail("A3", once);
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).status, 500);
        // The single fault is used up, so the ordinary token check is back. With the token cleared
        // it gives 401.
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).status, 401);
    }

    void faultDelayAnswersNormallyAfterwards() {
        server->generateLibrary(3, 1);
        login();
        const QString id = server->tracks[1].id();
        // Neither a status nor a body is set, so this fault only holds back the normal answer by
        // 150 ms.
        FakeServer::Fault slow;
        slow.delayMs = 150;
        server->fail("T4", slow);
        // Starts as true so that the test fails if the signal does not arrive. Only the handler
        // can set it to false.
        bool likedOnArrival = true;
        // The handler captures locals by reference, so the connection is kept and cut again before
        // they go out of scope.
        const auto watch = connect(
            server.get(), &FakeServer::requestReceived, this,
            [&](const FakeServer::Recorded&) { likedOnArrival = server->liked.contains(id); });
        QNetworkReply* reply = start("PUT", "/api/tracks/" + id + "/like", R"({"enabled":true})");
        const Answer a = finish(reply);
        disconnect(watch);
        // The route's work happens when the answer goes out, not on arrival.
        QVERIFY(!likedOnArrival);
        QCOMPARE(a.status, 204);
        QVERIFY(server->liked.contains(id));
    }

    // A dropped connection must look to the client like a network failure, with an error but no
    // HTTP status.
    void faultDropClosesWithoutAnswer() {
        login();
        FakeServer::Fault drop;
        drop.delayMs = 20;
        drop.drop = true;
        // The fault has no limit, so it also meets a repeated attempt by the client. It has to be
        // cleared before the final check that the route works again.
        server->fail("A3", drop);
        const Answer a = call("GET", QStringLiteral("/api/auth/me"));
        QCOMPARE(a.status, 0);
        QVERIFY(a.error != QNetworkReply::NoError);
        // At least one and not exactly one, because Qt may send a GET again when a reused
        // connection closes before an answer.
        QVERIFY(server->requestsFor("A3").size() >= 1);
        server->clearFaults();
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).status, 200);
    }

    void redirect() {
        server->generateLibrary(5, 1);
        login();
        // This path is not one of the API's routes, so redirects have to be looked up before the
        // server decides on 404. The target goes into the Location header as given, query
        // included.
        server->redirect("/old/tracks", "/api/tracks?limit=2");
        const Answer manual = call("GET", QStringLiteral("/old/tracks"));
        QCOMPARE(manual.status, 302);
        QCOMPARE(manual.headers.value("location"), QByteArray("/api/tracks?limit=2"));
        // An explicit zero length tells the client that no body follows, so the connection can be
        // used again.
        QCOMPARE(manual.headers.value("content-length"), QByteArray("0"));

        // The second case uses an absolute target and its own status in place of the 302 seen
        // above.
        server->redirect("/api/moved", server->baseUrl().toUtf8() + "/api/tracks?limit=3", 307);
        // The request is built by hand because start offers no way to set the redirect policy. The
        // token therefore has to be added here as well.
        QNetworkRequest request(server->url(QStringLiteral("/api/moved")));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        server->clearRequests();
        const Answer followed = finish(nam->get(request));
        QCOMPARE(followed.status, 200);
        QCOMPARE(followed.json().toArray().size(), 3u);
        // (Qt's own redirect handling now and then sends the first request twice.)
        QCOMPARE(server->requests().first().path, QByteArray("/api/moved"));
        // The redirect itself is recorded with an empty route key, and the request that follows it
        // with T1. Checking the first and last records keeps the test independent of how many
        // there are.
        QCOMPARE(server->requests().first().route, QByteArray());
        QCOMPARE(server->requests().last().route, QByteArray("T1"));
        QCOMPARE(server->requests().last().query.queryItemValue(QStringLiteral("limit")),
                 QStringLiteral("3"));
    }

    // Checks that a recorded request keeps the method, path, query, headers and body as sent, with
    // the path free of the query and the header names in lower case.
    void recordsRequests() {
        login();
        server->clearRequests();
        QVERIFY(server->requests().isEmpty());
        const QByteArray body =
            R"({"events":[{"id":"e-1","track_id":"t","listened_seconds":4.9,"skipped":true,"played_at":"2024-01-02T03:04:05.000Z"}]})";
        QCOMPARE(call("POST", QStringLiteral("/api/events?x=1&q=two%20words"), body,
                      {{"Upload-Offset", "12"}})
                     .status,
                 204);
        QCOMPARE(server->requests().size(), 1);
        const FakeServer::Recorded& r = server->requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/api/events"));
        QCOMPARE(r.route, QByteArray("E1"));
        QCOMPARE(r.query.queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
        // FullyDecoded turns the %20 of the request back into a blank, so the value can be
        // compared as plain text.
        QCOMPARE(r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 QStringLiteral("two words"));
        QCOMPARE(r.body, body);
        QCOMPARE(r.headers.value("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.headers.value("content-length"), QByteArray::number(body.size()));
        QCOMPARE(r.headers.value("upload-offset"), QByteArray("12"));
        QVERIFY(r.connection >= 1);
        QCOMPARE(server->requestsFor("E1").size(), 1);
        QCOMPARE(server->requestsFor("T1").size(), 0);
        // Beyond being recorded, the event is stored under its own id.
        QCOMPARE(server->events.value(QStringLiteral("e-1"))[u"skipped"].toBool(), true);
    }

    // Counts connections through the numbers that the server gives to its requests.
    void keepsConnectionsAlive() {
        login();
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).status, 200);
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).status, 200);
        const QList<FakeServer::Recorded>& all = server->requests();
        // The sign-in is the first of the three, so it has to share the connection with the two
        // calls after it.
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[1].connection, all[0].connection);
        QCOMPARE(all[2].connection, all[0].connection);
        QCOMPARE(server->connectionCount(), 1);

        // "Connection: close" is honoured, and the next request needs a new connection.
        const Answer closing =
            call("GET", QStringLiteral("/api/auth/me"), {}, {{"Connection", "close"}});
        QCOMPARE(closing.status, 200);
        QCOMPARE(closing.headers.value("connection"), QByteArray("close"));
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).status, 200);
        // The last request must be on the newest connection. Connections are numbered in order
        // from 1, so its number equals the count, 2.
        QCOMPARE(server->requests().last().connection, server->connectionCount());
        QCOMPARE(server->connectionCount(), 2);
    }

    // Writes raw bytes to a socket, because start gives no control over chunking or over sending a
    // second request before the first is answered.
    void chunkedBodyAndPipelining() {
        server->generateLibrary(5, 1);
        login();
        QTcpSocket socket;
        QByteArray received;
        // Answers may arrive in several pieces, so they are collected and the checks look at the
        // whole text so far.
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QTRY_VERIFY(socket.state() == QAbstractSocket::ConnectedState);
        const QByteArray auth = "Authorization: Bearer " + token.toUtf8() + "\r\n";
        // Two requests in one write: a chunked body with a trailer, then a plain GET.
        QByteArray chunked;
        // Chunk sizes are hexadecimal. The parts are 12 and 15 bytes long and are announced as c
        // and f, so a decimal reading would fail. The JSON is cut between a key and its colon, so
        // the parts must be joined before parsing.
        for (const QByteArray& part :
             {QByteArray(R"({"track_ids")"), QByteArray(R"(:["trk-00002"]})")})
            chunked += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        // The zero chunk ends the data, then come the trailer and a blank line. The server has to
        // consume all of it, or the leftover would be taken for the start of the GET.
        chunked += "0\r\nX-Trailer: 1\r\n\r\n";
        socket.write("PUT /api/playlists/pl-001 HTTP/1.1\r\nHost: x\r\n" + auth +
                     "Transfer-Encoding: chunked\r\n\r\n" + chunked +
                     "GET /api/auth/me HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n");
        // Only the second answer contains this key, so once it is there both answers have arrived.
        QTRY_VERIFY(received.contains("\"is_admin\""));
        // The 204 must come first, since pipelined answers have to keep the order of their
        // requests.
        QVERIFY(received.startsWith("HTTP/1.1 204 No Content\r\n"));
        QVERIFY(received.contains("HTTP/1.1 200 OK\r\n"));
        QCOMPARE(server->playlists.first().trackIds, QStringList{"trk-00002"});
        // Record 0 is the sign-in made through the other client, so record 1 is the PUT. The GET
        // must share its connection.
        QCOMPARE(server->requests().last().connection, server->requests()[1].connection);
        // The recorded body is the joined JSON, without the chunk sizes or the trailer.
        QCOMPARE(server->requestsFor("P4").first().body,
                 QByteArray(R"({"track_ids":["trk-00002"]})"));
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    // Walks an upload through its whole life: create, send chunks in order, complete. The refusals
    // on the way must leave the upload usable.
    void uploads() {
        login();
        // With chunks of 4 the ten-byte file needs three requests, of 4, 4 and 2 bytes, so both
        // full chunks and a short last one are covered.
        server->uploadChunkBytes = 4;
        const QByteArray file = "RIFF-bytes";
        const Answer created = call("POST", QStringLiteral("/api/uploads"),
                                    R"({"name":"Кино - Песня.wav","bytes":10})");
        QCOMPARE(created.status, 201);
        const QString id = created.json()[u"id"].toString();
        QCOMPARE(created.json()[u"chunk_bytes"].toInt64(), 4);
        // Sends one chunk of the first upload at a given offset. Its content type replaces the
        // JSON one that start sets for a non-empty body.
        const auto chunk = [&](qint64 offset, const QByteArray& bytes) {
            return call("PUT", "/api/uploads/" + id, bytes,
                        {{"Upload-Offset", QByteArray::number(offset)},
                         {"Content-Type", "application/octet-stream"}});
        };
        QCOMPARE(chunk(0, file.mid(0, 4)).status, 204);
        // After the first chunk the server expects offset 4, so sending offset 0 again is a
        // conflict and not a silent overwrite.
        const Answer wrongOffset = chunk(0, file.mid(0, 4));
        QCOMPARE(wrongOffset.status, 409);
        QVERIFY(wrongOffset.json()[u"error"].isString());
        // The offset is right here but five bytes exceed the limit of four. The next line succeeds
        // at the same offset, so the refused chunk was not counted.
        QCOMPARE(chunk(4, "12345").status, 413);
        QCOMPARE(chunk(4, file.mid(4, 4)).status, 204);
        // Just 8 of the 10 announced bytes are in. Completing too early is refused, but the upload
        // stays open for the last chunk.
        QCOMPARE(call("POST", "/api/uploads/" + id + "/complete").status, 409);
        QCOMPARE(chunk(8, file.mid(8)).status, 204);
        QCOMPARE(server->requestsFor("U2").last().headers.value("content-length"), QByteArray("2"));
        QCOMPARE(call("POST", "/api/uploads/" + id + "/complete").status, 200);
        // Completing removes the upload, so the same id is unknown the second time.
        QCOMPARE(call("POST", "/api/uploads/" + id + "/complete").status, 404);

        QCOMPARE(server->uploaded.value(QStringLiteral("Кино - Песня.wav")), file);
        QCOMPARE(server->tracks.size(), 1);
        const Track& t = server->tracks.first();
        // Artist and title come from the two sides of the " - " in the file name, and the format
        // comes from its extension.
        QCOMPARE(t.artist(), QStringLiteral("Кино"));
        QCOMPARE(t.title(), QStringLiteral("Песня"));
        QCOMPARE(t.format(), QStringLiteral("WAV"));
        QCOMPARE(t.byteSize(), qint64(10));
        QCOMPARE(call("GET", "/api/tracks/" + t.id() + "/stream").body, file);

        // An empty file completes at once; an abandoned upload is gone.
        const QString empty =
            call("POST", QStringLiteral("/api/uploads"), R"({"name":"empty.mp3","bytes":0})")
                .json()[u"id"]
                .toString();
        QCOMPARE(call("POST", "/api/uploads/" + empty + "/complete").status, 200);
        const QString dropped =
            call("POST", QStringLiteral("/api/uploads"), R"({"name":"gone.mp3","bytes":5})")
                .json()[u"id"]
                .toString();
        QCOMPARE(call("DELETE", "/api/uploads/" + dropped).status, 204);
        QCOMPARE(chunk(0, "x").status, 404); // the first upload is complete, so unknown too
        QCOMPARE(call("DELETE", "/api/uploads/" + dropped).status, 404);
        // The ten-byte file and the empty one became tracks. The abandoned upload added none.
        QCOMPARE(server->tracks.size(), 2);
    }

    // Follows an external item from search to resolving, streaming and import, with the item and
    // its audio supplied by the test.
    void discovery() {
        login();
        const QString url = QStringLiteral("https://soundcloud.com/someone/song");
        server->externalItems = {JsonObject{{"id", "1"},
                                            {"source", "soundcloud"},
                                            {"title", "Song"},
                                            {"artist", "Someone"},
                                            {"url", url},
                                            {"duration", 61.5}}};
        // The audio is keyed by the item's address, which resolving and importing later send as
        // their request body.
        server->externalAudio.insert(url, "ID3-audio");
        server->providers = Json(JsonArray{JsonObject{{"name", "youtube"}, {"error", "quota"}}});

        const Answer found = call("GET", QStringLiteral("/api/discovery/search?q=so"));
        QCOMPARE(found.json()[u"items"].toArray().size(), 1u);
        QCOMPARE(found.json()[u"providers"].toArray()[0][u"error"].toString(),
                 QStringLiteral("quota"));
        QCOMPARE(server->requestsFor("D1").first().query.queryItemValue(QStringLiteral("q")),
                 QStringLiteral("so"));
        // providers is optional: once it is reset, the key is missing from the answer altogether
        // and not sent as null or empty.
        server->providers.reset();
        QCOMPARE(keysOf(call("GET", QStringLiteral("/api/discovery/search?q=so")).json()),
                 QStringList{"items"});

        const QByteArray body = urlBody(url);
        const Json resolved = call("POST", QStringLiteral("/api/discovery/resolve"), body).json();
        const QString path = resolved[u"stream_path"].toString();
        // The last part of the path changes between runs, so only its form is checked: 36
        // characters made of hexadecimal digits and hyphens, the length of a UUID in text form.
        QVERIFY2(QRegularExpression(QStringLiteral("^/api/discovery/audio/[a-f0-9-]{36}$"))
                     .match(path)
                     .hasMatch(),
                 qPrintable(path));
        QCOMPARE(resolved[u"format"].toString(), QStringLiteral("MP3"));
        // The resolved path is relative to the server and can be requested as it stands, with the
        // usual token.
        const Answer stream = call("GET", path);
        QCOMPARE(stream.status, 200);
        QCOMPARE(stream.body, QByteArray("ID3-audio"));
        QCOMPARE(stream.headers.value("content-type"), QByteArray("audio/mpeg"));
        QCOMPARE(server->requestsFor("D3").size(), 1);

        QCOMPARE(call("POST", QStringLiteral("/api/discovery/import"), body).status, 204);
        // Importing the same address again also succeeds but adds nothing: one address and one
        // track remain.
        QCOMPARE(call("POST", QStringLiteral("/api/discovery/import"), body).status, 204);
        QCOMPARE(server->importedUrls, QStringList{url});
        QCOMPARE(server->tracks.size(), 1);
        QCOMPARE(server->tracks.first().title(), QStringLiteral("Song"));
        QCOMPARE(server->tracks.first().durationSeconds(), 61.5);
        // The imported track streams the very bytes that were registered for the external address.
        QCOMPARE(call("GET", "/api/tracks/" + server->tracks.first().id() + "/stream").body,
                 QByteArray("ID3-audio"));
    }

    // Covers registration, tokens held by two accounts at once, the administrator's right to
    // create users and signing out.
    void accounts() {
        const QByteArray boris = R"({"username":"boris_1","password":"twelve chars"})";
        const Answer registered = call("POST", QStringLiteral("/api/auth/register"), boris);
        QCOMPARE(registered.status, 200);
        QCOMPARE(registered.json()[u"user"][u"username"].toString(), QStringLiteral("boris_1"));
        QCOMPARE(server->users.value(QStringLiteral("boris_1")), QStringLiteral("twelve chars"));
        // The name is already taken by the account created above, so the answer is 409.
        // Unacceptable names and passwords get 400 instead.
        QCOMPARE(call("POST", QStringLiteral("/api/auth/register"), boris).status, 409);
        QCOMPARE(call("POST", QStringLiteral("/api/auth/register"),
                      R"({"username":"vera","password":"short"})")
                     .status,
                 400);
        // The password is long enough here, so the refusal must be due to the name, which has
        // blanks and letters outside ASCII.
        QCOMPARE(call("POST", QStringLiteral("/api/auth/register"),
                      R"({"username":"в е р а","password":"long enough pw"})")
                     .status,
                 400);
        QCOMPARE(call("POST", QStringLiteral("/api/auth/login"), boris).status, 200);

        // Both accounts' tokens work side by side.
        const QString borisToken = registered.json()[u"token"].toString();
        login();
        const QString annaToken = token;
        token = borisToken;
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).json()[u"username"].toString(),
                 QStringLiteral("boris_1"));

        const QByteArray newUser = R"({"username":"gleb","password":"another twelve"})";
        QCOMPARE(call("POST", QStringLiteral("/api/admin/users"), newUser).status, 403);
        // The first account is refused as well: being there from the start does not make it an
        // administrator.
        token = annaToken;
        QCOMPARE(call("POST", QStringLiteral("/api/admin/users"), newUser).status, 403);
        server->isAdmin = true;
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).json()[u"is_admin"].toBool(), true);
        // The same body was refused twice before. Getting 201 now, and not 409, shows that those
        // attempts created nothing.
        QCOMPARE(call("POST", QStringLiteral("/api/admin/users"), newUser).status, 201);
        QVERIFY(server->users.contains(QStringLiteral("gleb")));

        // Signing out ends that token only.
        QCOMPARE(call("POST", QStringLiteral("/api/auth/logout")).status, 204);
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).status, 401);
        token = borisToken;
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).status, 200);

        // A token set by a test stands for the first account.
        server->token = QStringLiteral("fixed-token");
        token = server->token;
        QCOMPARE(call("GET", QStringLiteral("/api/auth/me")).json()[u"username"].toString(),
                 QStringLiteral("anna"));
    }

    // Checks that statistics are computed from stored events, and that a test can put a fixed
    // answer in their place.
    void eventsAndComputedStats() {
        login();
        Track::Fields f;
        f.id = QStringLiteral("t1");
        f.title = QStringLiteral("One");
        f.artist = QStringLiteral("Ария");
        // The events name just the track id, so the track must be in the library for its artist to
        // show up in the statistics.
        server->tracks.append(Track(f));
        // Builds a request body with a single event. The day is a parameter because the daily
        // figures are grouped by it.
        const auto event = [](const char* id, double seconds, const char* day) {
            const JsonObject e{
                {QStringLiteral("id"), Json(id)},
                {QStringLiteral("track_id"), Json("t1")},
                {QStringLiteral("listened_seconds"), seconds},
                {QStringLiteral("skipped"), false},
                {QStringLiteral("played_at"), QString::fromLatin1(day) + "T10:00:00.000Z"}};
            return Json(JsonObject{{QStringLiteral("events"), JsonArray{e}}}).dump();
        };
        QCOMPARE(call("POST", QStringLiteral("/api/events"), event("e1", 30, "2024-03-05")).status,
                 204);
        // The id e1 is sent again with other seconds. The later event replaces the earlier one, so
        // the total becomes 60 + 4 = 64 and not 94.
        QCOMPARE(call("POST", QStringLiteral("/api/events"), event("e1", 60, "2024-03-05")).status,
                 204);
        QCOMPARE(call("POST", QStringLiteral("/api/events"), event("e2", 4, "2024-03-06")).status,
                 204);
        // An event without the required members is refused and not stored, so the count below
        // stays at 2.
        QCOMPARE(call("POST", QStringLiteral("/api/events"), R"({"events":[{"x":1}]})").status,
                 400);
        QCOMPARE(server->events.size(), 2);
        QCOMPARE(server->events.value(QStringLiteral("e1"))[u"listened_seconds"].toDouble(), 60.0);

        const Json stats = call("GET", QStringLiteral("/api/stats")).json();
        QCOMPARE(stats[u"listened_seconds"].toDouble(), 64.0);
        // Both events add to the listened time, but the one of 4 seconds does not count as a play.
        QCOMPARE(stats[u"plays"].toInt64(), 1);
        QCOMPARE(stats[u"unique_tracks"].toInt64(), 1);
        QCOMPARE(stats[u"daily"].toArray().size(), 2u);
        QCOMPARE(stats[u"top_artists"].toArray()[0][u"artist"].toString(), QStringLiteral("Ария"));

        // Once set, this value is sent as it is and the stored events no longer affect the answer.
        server->stats = JsonObject{{"plays", 7}};
        QCOMPARE(call("GET", QStringLiteral("/api/stats")).body, QByteArray(R"({"plays":7})"));
    }

    // Checks the generator on a larger library: the same arguments give the same data, and the
    // tracks, playlists and other answers agree with each other.
    void generatedLibrary() {
        // The third argument is the seed. Equal seeds must give the same bytes in the track list,
        // and another seed must give different ones.
        server->generateLibrary(300, 8, 7);
        login();
        const QByteArray first = call("GET", QStringLiteral("/api/tracks")).body;
        const Json mixes = call("GET", QStringLiteral("/api/playlists")).json();
        server->generateLibrary(300, 8, 7);
        QCOMPARE(call("GET", QStringLiteral("/api/tracks")).body, first);
        server->generateLibrary(300, 8, 8);
        QVERIFY(call("GET", QStringLiteral("/api/tracks")).body != first);
        // Goes back to the first seed, as the library in place was made with the other one. The
        // playlists fetched at the start match this library again.
        server->generateLibrary(300, 8, 7);

        QCOMPARE(server->tracks.size(), 300);
        QSet<QString> ids;
        QSet<QString> formats;
        // Summed here to be compared with the used bytes that the storage route reports.
        qint64 total = 0;
        for (const Track& t : server->tracks) {
            ids.insert(t.id());
            formats.insert(t.format());
            total += t.byteSize();
            QVERIFY(!t.title().isEmpty() && !t.artist().isEmpty());
            QVERIFY(t.durationSeconds() >= 90 && t.durationSeconds() <= 450);
            QVERIFY(t.byteSize() > 100000);
            // A FLAC track must state both sample rate and bit depth, while a lossy one must leave
            // the bit depth unset.
            if (t.format() == u"FLAC")
                QVERIFY(t.sampleRate() && t.bitDepth());
            else
                QVERIFY(!t.bitDepth());
        }
        // The set drops duplicates, so a size of 300 proves that the ids are unique.
        QCOMPARE(ids.size(), 300);
        QCOMPARE(formats, (QSet<QString>{"MP3", "FLAC"}));

        QCOMPARE(mixes.toArray().size(), 8u);
        QCOMPARE(server->playlists.size(), 8);
        for (const FakeServer::Playlist& p : server->playlists) {
            QVERIFY(p.trackIds.size() >= 10 && p.trackIds.size() <= 40);
            // Comparing the size of the set with that of the list shows that no track occurs twice
            // in a playlist.
            QCOMPARE(QSet<QString>(p.trackIds.begin(), p.trackIds.end()).size(), p.trackIds.size());
            for (const QString& id : p.trackIds)
                QVERIFY(ids.contains(id));
            const Json tracks = call("GET", "/api/playlists/" + p.id).json();
            QCOMPARE(tracks.toArray().size(), size_t(p.trackIds.size()));
            // The answer has to start with the playlist's first track, so it cannot simply follow
            // the order of the library.
            QCOMPARE(tracks.toArray()[0][u"id"].toString(), p.trackIds.first());
        }

        const Json embeddings = call("GET", QStringLiteral("/api/offline/embeddings")).json();
        // Only 100 of the 300 tracks have embeddings, so a client tested against this data also
        // meets tracks without one.
        QCOMPARE(embeddings.toArray().size(), 100u);
        for (const Json& e : embeddings.toArray()) {
            QVERIFY(ids.contains(e[u"id"].toString()));
            QCOMPARE(e[u"model"].toString(), QStringLiteral("clap-512"));
            QCOMPARE(e[u"values"].toArray().size(), 512u);
        }

        const Json stats = call("GET", QStringLiteral("/api/stats")).json();
        // No events were posted in this test, so these figures come with the generated library.
        QCOMPARE(stats[u"daily"].toArray().size(), 14u);
        QCOMPARE(stats[u"top_artists"].toArray().size(), 5u);
        const Json storage = call("GET", QStringLiteral("/api/storage")).json();
        QCOMPARE(storage[u"used_bytes"].toInt64(), total);
        QVERIFY(storage[u"limit_bytes"].toInt64() > total);
        const Json recs =
            call("GET", QStringLiteral("/api/recommendations?discovery=0.45&limit=24")).json();
        QCOMPARE(recs.toArray().size(), 24u);
        for (const Json& r : recs.toArray()) {
            // Each recommendation wraps the track in an object beside its reason, so the id sits
            // one level deeper than in the track list.
            QVERIFY(ids.contains(r[u"track"][u"id"].toString()));
            QVERIFY(!r[u"reason"].toString().isEmpty());
        }
        // A hidden track leaves the recommendations.
        const QString hiddenId = recs.toArray()[0][u"track"][u"id"].toString();
        QCOMPARE(call("PUT", "/api/tracks/" + hiddenId + "/hide", R"({"enabled":true})").status,
                 204);
        const Json without = call("GET", QStringLiteral("/api/recommendations?limit=24")).json();
        // With the same limit there is one entry fewer: the hidden track leaves a gap that is not
        // filled from the rest of the library.
        QCOMPARE(without.toArray().size(), 23u);
        for (const Json& r : without.toArray())
            QVERIFY(r[u"track"][u"id"].toString() != hiddenId);
        QCOMPARE(
            call("GET", QStringLiteral("/api/recommendations?limit=3")).json().toArray().size(),
            3u);
    }
};

// Creates a QCoreApplication, which supplies the event loop for the network classes without
// needing a display. The moc output is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestFakeServer)
#include "tst_fakeserver.moc"
