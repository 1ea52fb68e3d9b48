#include "controller/httpclient.h"

#include <QNetworkReply>

HttpClient::HttpClient()
    : m_manager(std::make_unique<QNetworkAccessManager>()) {
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient() = default;

void HttpClient::close() {
    if (m_closed)
        return;
    m_closed = true;
    for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>())
        reply->abort();
}
