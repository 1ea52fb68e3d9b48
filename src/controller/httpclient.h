#pragma once

#include "models/json.h"

#include <QNetworkAccessManager>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

// A failure of a server request: no answer at all (refused, dropped, timed
// out) or an answer with a failing status. Everything else that can go wrong
// in the player is not an HttpError.
class HttpError : public std::runtime_error {
public:
    enum class Kind { NoResponse, TimedOut, Status, BadAnswer };

    HttpError(Kind kind, const std::string& what, std::optional<int> status = std::nullopt,
              std::optional<Json> body = std::nullopt)
        : std::runtime_error(what)
        , m_kind(kind)
        , m_status(status)
        , m_body(std::move(body)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The HTTP status when the server answered.
    [[nodiscard]] const std::optional<int>& status() const { return m_status; }
    // The decoded body, present only for an answer with a JSON content type.
    [[nodiscard]] const std::optional<Json>& body() const { return m_body; }

private:
    Kind m_kind;
    std::optional<int> m_status;
    std::optional<Json> m_body;
};

// The client every server request goes through, with the player's time-outs.
class HttpClient {
public:
    static constexpr std::chrono::seconds connectTimeout{8};
    static constexpr std::chrono::seconds sendTimeout{300};
    static constexpr std::chrono::seconds receiveTimeout{30};

    HttpClient();
    ~HttpClient();

    [[nodiscard]] QNetworkAccessManager* manager() const { return m_manager.get(); }
    [[nodiscard]] bool closed() const { return m_closed; }
    // Aborts whatever is running; later requests fail at once.
    void close();

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    bool m_closed = false;
};
