/*
 * Reads whole files into memory and replaces files through a temporary one. TSafeFileWriter is
 * opened, written to and then committed: the bytes go to a sibling file, are flushed and, if
 * asked, synced, and a rename puts them in place of the target. The first error is kept and turns
 * later writes into no-ops, so a caller may check only the result of Commit. Abort, which the
 * destructor and Open also call, removes a temporary file that was not committed.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads errno, so nothing that may change it can run between the failed call and this one.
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

// The previous hook is moved out before the new one goes in, and the destructor puts it back, so
// nested overrides must end in reverse order.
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
    // The caller's bytes change only after the whole file was read.
    bytes = std::move(out);
    return true;
}

TSafeFileWriter::~TSafeFileWriter() { Abort(); }

bool TSafeFileWriter::Fail(const std::string& what, const std::string& path)
{
    if (error_.empty())
        ::Fail(&error_, what, path);
    return false;
}

bool TSafeFileWriter::Open(const std::string& path)
{
    Abort();
    error_.clear();
    path_ = path;
    // In the same folder as the target, so that the rename stays within one file system.
    temp_ = path + "~tmp";
    position_ = 0;
    // Keep the permissions of the file being replaced.
    mode_t mode = 0644;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        // Read-only is the user's word, which the rename would ignore.
        if ((mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
            errno = EACCES;
            return Fail("Cannot write", path);
        }
    }
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd_ < 0)
        return Fail("Cannot create", temp_);
    return true;
}

bool TSafeFileWriter::Flush()
{
    if (fd_ < 0 || !error_.empty())
        return false;
    if (!WriteAll(fd_, buffer_))
        return Fail("Cannot write", temp_);
    buffer_.clear();
    return true;
}

void TSafeFileWriter::Write(std::string_view bytes)
{
    if (fd_ < 0 || !error_.empty())
        return;
    buffer_.append(bytes);
    // Counts the bytes accepted, including those still in the buffer.
    position_ += bytes.size();
    if (buffer_.size() >= (1u << 16))
        Flush();
}

void TSafeFileWriter::WriteAt(std::uint64_t offset, std::string_view bytes)
{
    // Buffered bytes go out first, so that they cannot later overwrite the patch. pwrite leaves
    // the file position alone, and the next Write still continues after the earlier data.
    if (!Flush())
        return;
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Cannot write", temp_);
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

void TSafeFileWriter::Abort()
{
    // closed_ marks a file that is complete but not yet renamed, so it is removed too. After
    // Commit neither condition holds.
    if (fd_ >= 0 || closed_) {
        int saved = errno;
        if (fd_ >= 0)
            ::close(fd_);
        ::unlink(temp_.c_str());
        errno = saved;
        fd_ = -1;
        closed_ = false;
    }
    buffer_.clear();
}

bool TSafeFileWriter::Close()
{
    if (closed_)
        return true;
    if (fd_ < 0)
        return Fail("Cannot write", path_);
    if (!Flush() || (putOnDisk_ && PutOnDisk(temp_, fd_) != 0)) {
        Fail("Cannot write", temp_);
        Abort();
        return false;
    }
    const int fd = fd_;
    // Cleared before close, so that a later Abort cannot close the same number again.
    fd_ = -1;
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(temp_.c_str());
        errno = saved;
        return Fail("Cannot write", temp_);
    }
    closed_ = true;
    return true;
}

bool TSafeFileWriter::Commit()
{
    if (!Close())
        return false;
    // Cleared before the rename, so that a later Abort does not unlink the temporary name.
    closed_ = false;
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp_.c_str());
        errno = saved;
        return Fail("Cannot replace", path_);
    }
    if (!putOnDisk_)
        return true;
    // The rename itself must reach the disk too.
    size_t slash = path_.find_last_of('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure from here on returns false although the new file is already in place.
    if (dfd < 0)
        return Fail("Cannot write", folder);
    const int synced = PutOnDisk(folder, dfd);
    ::close(dfd);
    if (synced != 0) {
        errno = synced;
        return Fail("Cannot write", folder);
    }
    return true;
}

bool ReplaceFileSafely(const std::string& path, std::string_view bytes, std::string* error, bool putOnDisk)
{
    TSafeFileWriter writer;
    writer.SetPutOnDisk(putOnDisk);
    if (writer.Open(path)) {
        // A failed Write is not seen here; Commit reports it through the kept error.
        writer.Write(bytes);
        if (writer.Commit())
            return true;
    }
    if (error)
        *error = writer.Error();
    return false;
}
