#include "controller/appcontroller.h"
#include "net/routes.h"

#include <QCoroSignal>
#include <QDir>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcAccounts, "tavune.accounts")

namespace {

const char* const kWait =
    QT_TRANSLATE_NOOP("AppController", "Дождись завершения загрузки или синхронизации.");
const char* const kNeedsHttps = QT_TRANSLATE_NOOP(
    "AppController", "Для сервера нужен HTTPS. HTTP разрешён только для локальной разработки.");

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
        notice(tr(kWait));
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
                   ? tr("Введи адрес сервера: %1").arg(exampleServer)
                   : tr(kNeedsHttps));
    } else {
        const QString base = std::get<QString>(parsed);
        try {
            const HttpRequest request = registering ? routes::signUp(base, name, password)
                                                    : routes::signIn(base, name, password);
            const HttpResponse answer = co_await http->send(request);
            const Json& body = answer.expect(Json::Type::Object);
            const Json& newToken = body[u"token"];
            const Json& user = body[u"user"];
            if (!newToken.isString() || !user[u"username"].isString())
                throw RecordError("the sign-in answer has no token or user name");

            const Identity next{base, user[u"username"].toString(), newToken.toString(),
                                user[u"is_admin"].toBool(), false};

            // The old account's last listening and pending changes go to the
            // old server with the old token, before anything changes hands.
            co_await _checkpoint();
            co_await sync();
            QCoro::Task<> switching = switchTo(next);
            co_await switching;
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
                co_await http->send(authorized(routes::signOut(server)));
            } catch (...) {
                // Signing out goes on whether the server heard it or not.
            }
        }
        Identity next;
        next.username = defaultUsername();
        QCoro::Task<> switching = switchTo(next);
        co_await switching;
        online = false;
        co_await _seedDemo();
    } catch (...) {
        noticeFailure();
    }
    switchingAccount = false;
    busy = false;
    notify();
}

AppController::Identity AppController::identity() const {
    return {server, username, token, isAdmin, demo};
}

void AppController::takeIdentity(const Identity& next) {
    server = next.server;
    username = next.username;
    token = next.token;
    isAdmin = next.isAdmin;
    demo = next.demo;
    // What the server said of the last account's session and library.
    sessionExpired = false;
    libraryCapped = false;
    libraryCapTold = false;
}

QCoro::Task<> AppController::persistIdentity(Identity next) {
    if (next.demo) {
        co_await secureStorage->remove(kTokenKey);
        m_platform.preferences->remove(prefkeys::server);
        m_platform.preferences->remove(prefkeys::username);
    } else {
        co_await secureStorage->write(kTokenKey, next.token);
        m_platform.preferences->setValue(prefkeys::server, next.server);
        m_platform.preferences->setValue(prefkeys::username, next.username);
    }
}

QCoro::Task<> AppController::_storeReleased() {
    while (storeUsers > 0) {
        auto released = qCoro(this, &AppController::storeReleased);
        co_await released;
    }
}

// All or nothing: the switch either ends with the next account's identity
// saved and its store open, or with the previous ones back as they were. A
// half switch would have the next account's refresh write its library into
// the previous account's store, or leave the player without a store.
QCoro::Task<> AppController::switchTo(Identity next) {
    const Identity previous = identity();
    // A folder that cannot be made (a full disk, no permission) ends the
    // switch before anything has changed.
    const QString folder = accountFolder(next.demo, next.server, next.username);
    if (!QDir().mkpath(folder))
        throw PlatformError("cannot create the folder " + folder.toStdString());
    std::exception_ptr failure;
    try {
        QCoro::Task<> saving = persistIdentity(next);
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Whatever part of it was saved is taken back.
        try {
            QCoro::Task<> restoring = persistIdentity(previous);
            co_await restoring;
        } catch (const std::exception& e) {
            qCWarning(lcAccounts) << "the previous sign-in could not be saved again:" << e.what();
        }
        std::rethrow_exception(failure);
    }

    // Where the old account's music stood, as it is now: its last periodic
    // save may be seconds old.
    try {
        QCoro::Task<> remembering = _writePlaybackState();
        co_await remembering;
    } catch (const std::exception& e) {
        qCWarning(lcAccounts) << "the playback state could not be stored:" << e.what();
    }

    // The old account's operations stop at their next step and let go of
    // its store; results made aside for it are dropped; new ones find no
    // store and skip until the next account's is open.
    ++accountSerial;
    ++statsSerial;
    ++suggestionSerial;
    std::unique_ptr<LocalStore> old = std::move(store);
    co_await audio->stop();
    ++playSerial;
    QCoro::Task<> releasing = _storeReleased();
    co_await releasing;
    if (old) {
        QCoro::Task<> closing = old->close();
        co_await closing;
        old.reset();
    }

    takeIdentity(next);
    current.reset();
    queue.clear();
    downloads.clear();
    eventId.reset();
    listened = 0;
    if (!unqueuedEvents.isEmpty())
        qCWarning(lcAccounts) << unqueuedEvents.size()
                              << "listening events that could not be stored stay behind";
    unqueuedEvents.clear();
    checkpointFailed = false;
    try {
        QCoro::Task<> opening = _openStore();
        co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    qCWarning(lcAccounts) << "the next account's store cannot be opened; back to the previous one";
    takeIdentity(previous);
    try {
        QCoro::Task<> restoring = persistIdentity(previous);
        co_await restoring;
    } catch (const std::exception& e) {
        qCWarning(lcAccounts) << "the previous sign-in could not be saved again:" << e.what();
    }
    try {
        QCoro::Task<> reopening = _openStore();
        co_await reopening;
    } catch (const std::exception& e) {
        // The player goes on without a store: everything that needs one skips.
        qCWarning(lcAccounts) << "the previous store cannot be opened again:" << e.what();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> AppController::createAccount(QString login, QString password) {
    try {
        co_await http->send(authorized(routes::createAccount(server, login, password)));
        notice(tr("Аккаунт %1 создан.").arg(login.trimmed()));
    } catch (...) {
        noticeFailure();
    }
}
