#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QString>

// One scripted answer of the server.
struct ScriptedAnswer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

// Answers every request in-process, without a socket, from answers scripted
// per route key (the server's route table: "T1", "P2", ...), so a fuzzer can
// run the controller's real operations over the real HttpClient thousands of
// times a second.
class InProcessNetwork : public QNetworkAccessManager {
public:
    QHash<QString, ScriptedAnswer> answers;

    // The key of the route a request goes to; "" for a path the server does not know.
    static QString routeKey(const QByteArray& method, const QString& path);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};
