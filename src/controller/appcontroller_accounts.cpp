#include "controller/appcontroller.h"
#include "controller/routes.h"

#include <QUrl>

namespace {

const QString kWait = QStringLiteral("Дождись завершения загрузки или синхронизации.");
const QString kNeedsHttps =
    QStringLiteral("Для сервера нужен HTTPS. HTTP разрешён только для локальной разработки.");

const QString kKeyServer = QStringLiteral("server");
const QString kKeyUsername = QStringLiteral("username");
const QString kKeyToken = QStringLiteral("token");

} // namespace

const QString AppController::exampleServer = QStringLiteral("https://music.example.com");

std::variant<QString, AppController::AddressProblem>
AppController::serverAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.hasQuery() || url.hasFragment() || (!url.path().isEmpty() && url.path() != u"/"))
        return AddressProblem::Malformed;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool local = host == u"localhost" || host == u"127.0.0.1" || host == u"10.0.2.2";
    if (scheme != u"https" && !(scheme == u"http" && local))
        return AddressProblem::NeedsHttps;
    QString base = url.toString();
    if (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

bool AppController::accountSwitchAllowed() {
    if (busy || syncing || refreshing || !downloads.isEmpty()) {
        notice(kWait);
        return false;
    }
    return true;
}

QCoro::Task<bool> AppController::login(QString address, QString name, QString password,
                                       bool registering) {
    if (!accountSwitchAllowed())
        co_return false;
    busy = true;
    switchingAccount = true;
    search(QString());
    notify();

    bool signedIn = false;
    const auto parsed = serverAddress(address);
    if (const auto* problem = std::get_if<AddressProblem>(&parsed)) {
        notice(*problem == AddressProblem::Malformed
                   ? QStringLiteral("Введи адрес сервера: ") + exampleServer
                   : kNeedsHttps);
    } else {
        const QString base = std::get<QString>(parsed);
        try {
            const HttpRequest request =
                registering ? routes::A2(base, name, password) : routes::A1(base, name, password);
            const HttpResponse answer = co_await http->send(request);
            const Json& body = answer.expect(Json::Type::Object);
            const Json& newToken = body[u"token"];
            const Json& user = body[u"user"];
            if (!newToken.isString() || !user[u"username"].isString())
                throw RecordError("the sign-in answer has no token or user name");

            // The old account's last listening and pending changes go to the
            // old server with the old token, before anything changes hands.
            co_await _checkpoint();
            co_await sync();
            co_await audio->stop();
            ++playSerial;

            server = base;
            username = user[u"username"].toString();
            token = newToken.toString();
            isAdmin = user[u"is_admin"].toBool();
            demo = false;

            co_await secureStorage->write(kKeyToken, token);
            m_platform.preferences->setValue(kKeyServer, server);
            m_platform.preferences->setValue(kKeyUsername, username);

            current.reset();
            queue.clear();
            downloads.clear();
            eventId.reset();
            listened = 0;

            co_await _openStore();
            signedIn = true;
            co_await refresh(true);
        } catch (...) {
            signedIn = false;
            noticeFailure();
        }
    }
    busy = false;
    switchingAccount = false;
    notify();
    co_return signedIn;
}

QCoro::Task<> AppController::logout() {
    if (!accountSwitchAllowed())
        co_return;
    switchingAccount = true;
    search(QString());
    busy = true;
    notify();
    try {
        co_await _checkpoint();
        co_await sync();
        if (!demo) {
            try {
                co_await http->send(authorized(routes::A4(server)));
            } catch (...) {
                // Signing out goes on whether the server heard it or not.
            }
        }
        co_await audio->stop();
        ++playSerial;
        co_await secureStorage->remove(kKeyToken);

        token.clear();
        server.clear();
        username = defaultUsername();
        demo = true;
        online = false;
        isAdmin = false;
        current.reset();
        queue.clear();
        downloads.clear();
        eventId.reset();
        listened = 0;
        m_platform.preferences->remove(kKeyServer);
        m_platform.preferences->remove(kKeyUsername);

        co_await _openStore();
        co_await _seedDemo();
    } catch (...) {
        noticeFailure();
    }
    switchingAccount = false;
    busy = false;
    notify();
}

QCoro::Task<> AppController::createAccount(QString login, QString password) {
    try {
        co_await http->send(authorized(routes::A5(server, login, password)));
        notice(QStringLiteral("Аккаунт ") + login.trimmed() + QStringLiteral(" создан."));
    } catch (...) {
        noticeFailure();
    }
}
