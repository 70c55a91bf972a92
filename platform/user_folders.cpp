/*
 * Turns the locations Qt reports into folder texts ending in '/', so that a file name can be
 * appended directly. A missing data location comes back as empty text, documents fall back to the
 * home folder, and a temporary folder that cannot be made raises Exception. The temporary folder
 * is the one state kept between calls.
 */
#include "platform/user_folders.h"

#include "platform/errors.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

namespace {

std::string WithSlash(const QString& folder)
{
    std::string out = folder.toStdString();
    // Empty text stays empty; a slash added to it would name the root folder.
    if (!out.empty() && out.back() != '/')
        out += '/';
    return out;
}

// Removed by its destructor at exit; a static owner, so that every exit
// path of the program clears it.
std::unique_ptr<QTemporaryDir>& TempDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

} // namespace

std::string UserDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return WithSlash(folder);
}

std::string UserTempFolder()
{
    static std::mutex lock;
    const std::lock_guard guard(lock);
    auto& dir = TempDir();
    // The folder is made anew if it was deleted during the run. The lock keeps two threads from
    // each making one and replacing the other's.
    if (!dir || !dir->isValid() || !QDir(dir->path()).exists()) {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/gevra-XXXXXX");
        if (!dir->isValid())
            throw Exception("Nie można utworzyć folderu tymczasowego w " + QDir::tempPath().toStdString() + ": " +
                            dir->errorString().toStdString() + ".");
    }
    return WithSlash(dir->path());
}

std::string DocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return WithSlash(folder);
}

std::string UserAddOnFolder(const std::string& name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return {};
    return WithSlash(folder + "/" + QString::fromStdString(name));
}
