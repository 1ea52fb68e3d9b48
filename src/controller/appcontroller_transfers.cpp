#include "controller/appcontroller.h"
#include "net/routes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace {

const char* const kDownloadNeedsServer =
    QT_TRANSLATE_NOOP("AppController", "Для скачивания нужно подключение к серверу.");
const char* const kUploadInDemo = QT_TRANSLATE_NOOP(
    "AppController", "Сначала подключи сервер в настройках. Демо-файлы уже доступны офлайн.");
const char* const kUploadNeedsServer =
    QT_TRANSLATE_NOOP("AppController", "Для загрузки нужно подключение к серверу.");

// The identifier and the format come from the server. A download's name is
// "<id>.<extension>" in a folder of its own, so no name can be the store's
// file or a demo file, and as the extension is one plain word, no download can
// be another track's or its ".part". Control characters are refused: the
// system cuts a name at a NUL and would open a different file.
bool isFileNameId(const QString& id) {
    if (id.isEmpty() || id.contains(u'/') || id.contains(u'\\'))
        return false;
    return std::none_of(id.cbegin(), id.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString extensionFor(const QString& format) {
    QString extension;
    for (const QChar c : format.toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            extension.append(c);
    extension.truncate(16);
    return extension.isEmpty() || extension == u"part" ? QStringLiteral("audio") : extension;
}

// A file is on the disk, not only in the system's buffers, before the rename
// that makes it the track's copy.
bool syncToDisk(QFile& file) {
    return file.flush() && ::fsync(file.handle()) == 0;
}

} // namespace

QString AppController::downloadFolder(const QString& accountFolder) {
    return QDir(accountFolder).filePath(QStringLiteral("downloads"));
}

void AppController::removePartialDownloads(const QString& accountFolder) {
    // Earlier versions kept downloads beside the store.
    for (const QString& path : {accountFolder, downloadFolder(accountFolder)}) {
        const QDir dir(path);
        for (const QString& name :
             dir.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(name));
    }
}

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
        notice(tr(kDownloadNeedsServer));
        co_return;
    }
    if (!isFileNameId(id) || !dataDir) {
        notice(explain(std::make_exception_ptr(
            RecordError("refusing to save a download under the id " + id.toStdString()))));
        notify();
        co_return;
    }
    const QDir folder(downloadFolder(*dataDir));
    const QString target = folder.filePath(id + u'.' + extensionFor(track.format()));
    const QString part = target + QStringLiteral(".part");

    downloads.insert(id, 0.0);
    notify();
    try {
        if (!folder.mkpath(QStringLiteral(".")))
            throw PlatformError("cannot create " + folder.path().toStdString());
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw PlatformError("cannot create " + part.toStdString());
        HttpRequest request = authorized(routes::trackStream(server, id));
        request.sink = &file;
        request.progress = [this, id](qint64 received, qint64 total) {
            if (!downloads.contains(id))
                return;
            downloads[id] = total >= 1 ? double(received) / double(total) : 0.0;
            notify();
        };
        // (The client has checked that the connection ended cleanly and, when
        // the server announced a length, that all of it came.)
        co_await http->send(std::move(request));
        if (!syncToDisk(file))
            throw PlatformError("cannot write " + part.toStdString());
        file.close();
        if (track.byteSize() > 0 && QFileInfo(part).size() != track.byteSize())
            throw HttpError(HttpError::Kind::Interrupted,
                            "the download has another size than the library announced");
        if (QFile::exists(target) && !QFile::remove(target))
            throw PlatformError("cannot replace " + target.toStdString());
        if (!QFile::rename(part, target))
            throw PlatformError("cannot rename " + part.toStdString());
        if (const qsizetype i = trackPosition(id); i >= 0)
            tracks[i] = tracks[i].copy(false, std::nullopt, target);
        co_await _persistTracks();
        notice(tr("«%1» доступен офлайн.").arg(track.title()));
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
        co_await _checkpointBeforeMoving();
        co_await audio->stop();
        current.reset();
    }
    if (QFile::exists(*track.localPath()))
        QFile::remove(*track.localPath());
    if (const qsizetype i = trackPosition(track.id()); i >= 0)
        tracks[i] = tracks[i].copy(true);
    co_await _persistTracks();
    notify();
}

QCoro::Task<> AppController::uploadFiles() {
    if (demo) {
        notice(tr(kUploadInDemo));
        co_return;
    }
    if (busy)
        co_return;
    if (!online) {
        notice(tr(kUploadNeedsServer));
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
        notice(tr("Добавлено файлов: %n", nullptr, int(files.size())));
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
    const HttpResponse created = co_await http->send(
        authorized(routes::startUpload(server, QFileInfo(path).fileName(), size)));
    const Json& answer = created.expect(Json::Type::Object);
    // Without an id there is no upload to finish or abandon; from here on
    // there is, and any failure abandons it.
    if (!answer[u"id"].isString())
        throw RecordError("the upload has no id");
    const QString uploadId = answer[u"id"].toString();
    std::exception_ptr failure;
    try {
        const Json& chunkSize = answer[u"chunk_bytes"];
        const qint64 chunkBytes = chunkSize.isNumber() ? chunkSize.toInt64() : 0;
        // An empty file has no chunk to send, whatever the chunk size.
        if (chunkBytes <= 0 && size > 0)
            throw RecordError("the upload's chunk size is not a positive number");
        qint64 offset = 0;
        while (offset < size) {
            // One chunk in memory at a time, however large the file.
            QByteArray chunk = file.read(std::min(chunkBytes, size - offset));
            if (chunk.isEmpty())
                throw PlatformError("File changed during upload");
            const qint64 length = chunk.size();
            co_await http->send(
                authorized(routes::uploadChunk(server, uploadId, offset, std::move(chunk))));
            offset += length;
        }
        co_await http->send(authorized(routes::completeUpload(server, uploadId)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await http->send(authorized(routes::cancelUpload(server, uploadId)));
        } catch (...) {
            // The upload is abandoned either way.
        }
        std::rethrow_exception(failure);
    }
}
