#include "platform/platform.h"

#include "platform/filepicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The folder that holds "assets/": beside the program in a build tree, or
// share/tavune of the prefix the program is installed into.
QString assetRoot() {
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString marker = QStringLiteral("assets/audio/demo_0.wav");
    for (const QString& dir : {bin.path(), bin.filePath(QStringLiteral("../share/tavune"))})
        if (QFileInfo::exists(QDir(dir).filePath(marker)))
            return QDir::cleanPath(dir);
    return bin.path();
}

} // namespace

Platform Platform::system() {
    return Platform{
        std::make_shared<KeychainSecretStore>(),
        std::make_shared<Preferences>(),
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
        assetRoot(),
        {},
        pickWithDialog,
    };
}
