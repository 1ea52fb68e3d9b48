#include "controller/appcontroller.h"
#include "controller/routes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kDownloadNeedsServer = QStringLiteral("Для скачивания нужно подключение к серверу.");
const QString kUploadInDemo =
    QStringLiteral("Сначала подключи сервер в настройках. Демо-файлы уже доступны офлайн.");
const QString kUploadNeedsServer = QStringLiteral("Для загрузки нужно подключение к серверу.");

// The identifier and the format come from the server; a name that could
// leave the account's folder is refused.
bool isPlainFileName(const QString& name) {
    return !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

} // namespace

int AppController::downloadedCount() const {
    return int(std::count_if(tracks.cbegin(), tracks.cend(),
                             [](const Track& t) { return t.localPath().has_value(); }));
}

QCoro::Task<> AppController::download(Track requested) {
    const Track track = latest(requested);
    const QString id = track.id();
    if (busy || demo || track.localPath() || downloads.contains(id))
        co_return;
    if (!online) {
        notice(kDownloadNeedsServer);
        co_return;
    }
    const QString name = id + u'.' + track.format().toLower();
    if (!isPlainFileName(name) || !dataDir) {
        notice(explain(std::make_exception_ptr(std::runtime_error(
            "refusing to save a download under the name " + name.toStdString()))));
        notify();
        co_return;
    }
    const QString target = QDir(*dataDir).filePath(name);
    const QString part = target + QStringLiteral(".part");

    downloads.insert(id, 0.0);
    notify();
    try {
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw PlatformError("cannot create " + part.toStdString());
        HttpRequest request = authorized(routes::T2(server, id));
        request.sink = &file;
        request.progress = [this, id](qint64 received, qint64 total) {
            if (!downloads.contains(id))
                return;
            downloads[id] = total >= 1 ? double(received) / double(total) : 0.0;
            notify();
        };
        co_await http->send(std::move(request));
        if (!file.flush())
            throw PlatformError("cannot write " + part.toStdString());
        file.close();
        if (track.byteSize() > 0 && QFileInfo(part).size() != track.byteSize())
            throw std::runtime_error("Incomplete download");
        if (QFile::exists(target) && !QFile::remove(target))
            throw PlatformError("cannot replace " + target.toStdString());
        if (!QFile::rename(part, target))
            throw PlatformError("cannot rename " + part.toStdString());
        for (Track& t : tracks)
            if (t.id() == id)
                t = t.copy(false, std::nullopt, target);
        co_await _persistTracks();
        notice(QStringLiteral("«") + track.title() + QStringLiteral("» доступен офлайн."));
    } catch (...) {
        QFile::remove(part);
        noticeFailure();
    }
    downloads.remove(id);
    notify();
}

QCoro::Task<> AppController::removeDownload(Track requested) {
    const Track track = latest(requested);
    if (!track.localPath() || track.demo())
        co_return;
    if (current && current->id() == track.id()) {
        co_await _checkpoint();
        co_await audio->stop();
        current.reset();
    }
    if (QFile::exists(*track.localPath()))
        QFile::remove(*track.localPath());
    for (Track& t : tracks)
        if (t.id() == track.id())
            t = t.copy(true);
    co_await _persistTracks();
    notify();
}

QCoro::Task<> AppController::uploadFiles() {
    if (demo) {
        notice(kUploadInDemo);
        co_return;
    }
    if (busy)
        co_return;
    if (!online) {
        notice(kUploadNeedsServer);
        co_return;
    }
    const QStringList files = co_await m_platform.pickAudioFiles();
    if (files.isEmpty())
        co_return;
    busy = true;
    notify();
    try {
        for (const QString& path : files)
            co_await uploadOne(path);
        notice(QStringLiteral("Добавлено файлов: ") + QString::number(files.size()));
    } catch (...) {
        noticeFailure();
    }
    busy = false;
    co_await refresh();
    notify();
}

QCoro::Task<> AppController::uploadOne(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError("cannot open " + path.toStdString());
    const qint64 size = file.size();
    const HttpResponse created =
        co_await http->send(authorized(routes::U1(server, QFileInfo(path).fileName(), size)));
    const Json& answer = created.expect(Json::Type::Object);
    if (!answer[u"id"].isString() || !answer[u"chunk_bytes"].isNumber())
        throw RecordError("the upload has no id or chunk size");
    const QString uploadId = answer[u"id"].toString();
    const qint64 chunkBytes = answer[u"chunk_bytes"].toInt64();
    if (chunkBytes <= 0)
        throw RecordError("the upload's chunk size is not positive");
    std::exception_ptr failure;
    try {
        qint64 offset = 0;
        while (offset < size) {
            // One chunk in memory at a time, however large the file.
            QByteArray chunk = file.read(std::min(chunkBytes, size - offset));
            if (chunk.isEmpty())
                throw std::runtime_error("File changed during upload");
            const qint64 length = chunk.size();
            co_await http->send(authorized(routes::U2(server, uploadId, offset, std::move(chunk))));
            offset += length;
        }
        co_await http->send(authorized(routes::U3(server, uploadId)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await http->send(authorized(routes::U4(server, uploadId)));
        } catch (...) {
            // The upload is abandoned either way.
        }
        std::rethrow_exception(failure);
    }
}
