#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool Fail(std::string* error, const std::string& what, const std::string& path)
{
    if (error)
        *error = what + " \"" + path + "\": " + std::strerror(errno);
    return false;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

DiskSyncOverride::Sync& SyncOverride()
{
    static DiskSyncOverride::Sync sync;
    return sync;
}

// 0, or the error code with errno set to it.
int PutOnDisk(const std::string& path, int fd)
{
    const int error = SyncOverride() ? SyncOverride()(path, fd) : (::fsync(fd) == 0 ? 0 : errno);
    if (error != 0)
        errno = error;
    return error;
}

} // namespace

DiskSyncOverride::DiskSyncOverride(Sync sync) : previous_(std::move(SyncOverride()))
{
    SyncOverride() = std::move(sync);
}

DiskSyncOverride::~DiskSyncOverride() { SyncOverride() = std::move(previous_); }

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, "Cannot open", path);
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int saved = errno;
            ::close(fd);
            errno = saved;
            return Fail(error, "Cannot read", path);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    bytes = std::move(out);
    return true;
}

bool ReplaceFileSafely(const std::string& path, std::string_view bytes, std::string* error)
{
    const std::string temp = path + "~tmp";
    // Keep the permissions of the file being replaced.
    mode_t mode = 0644;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        // Read-only is the user's word, which the rename would ignore.
        if ((mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
            errno = EACCES;
            return Fail(error, "Cannot write", path);
        }
    }
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return Fail(error, "Cannot create", temp);
    if (!WriteAll(fd, bytes) || PutOnDisk(temp, fd) != 0) {
        int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        return Fail(error, "Cannot write", temp);
    }
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return Fail(error, "Cannot write", temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return Fail(error, "Cannot replace", path);
    }
    // The rename itself must reach the disk too.
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return Fail(error, "Cannot write", folder);
    const int synced = PutOnDisk(folder, dfd);
    ::close(dfd);
    if (synced != 0) {
        errno = synced;
        return Fail(error, "Cannot write", folder);
    }
    return true;
}
