#include "vector/buffered_file_stream.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The kernel message is formatted on its own and the operating system's text
// appended afterwards, so that a '%' in the latter cannot disturb formatting.
[[noreturn]] void RaiseOpenError(const std::string& path, int code)
{
    const std::string kernel = GisFormatMessage(GIS_RS_ERR_FILEMAPPING, path, code);
    throw EFOpenError(kernel + ", " + std::strerror(code), code);
}

[[noreturn]] void RaiseSystemError(const std::string& path, const char* what)
{
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
}

} // namespace

TGIS_BufferedFileStream::TGIS_BufferedFileStream(const std::string& path, bool createNew,
                                                 TGIS_ReadWriteEvent onRead,
                                                 TGIS_ReadWriteEvent onWrite)
{
    FPath = path;
    OnRead = std::move(onRead);
    OnWrite = std::move(onWrite);
    const int flags = createNew ? (O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
    FHandle = ::open(path.c_str(), flags, 0666);
    if (FHandle < 0)
        RaiseOpenError(path, errno);
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) {
        const int code = errno;
        ::close(FHandle);
        RaiseOpenError(path, code);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        RaiseOpenError(path, EISDIR);
    }
    FSize = st.st_size;
    FBuffer = std::make_unique<uint8_t[]>(BlockSize);
}

TGIS_BufferedFileStream::~TGIS_BufferedFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int32_t TGIS_BufferedFileStream::ReadPlain(void* buffer, int32_t count)
{
    int32_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        if (FBufferIndex == FBufferCount) {
            // A block read to its end with another wanted right after it.
            if (FBufferCount > 0 && FReadSize < ReadAheadSize)
                FReadSize *= 2;
            if (FBufferCapacity < FReadSize) {
                FBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(FReadSize));
                FBufferCapacity = FReadSize;
            }
            ssize_t got;
            do {
                got = ::read(FHandle, FBuffer.get(), static_cast<size_t>(FReadSize));
            } while (got < 0 && errno == EINTR);
            if (got < 0)
                RaiseSystemError(FPath, "cannot read");
            FFilePosition += got;
            FBufferIndex = 0;
            FBufferCount = static_cast<int32_t>(got);
            if (got == 0)
                break;
        }
        const int32_t take = std::min(count - done, FBufferCount - FBufferIndex);
        std::memcpy(out + done, FBuffer.get() + FBufferIndex, static_cast<size_t>(take));
        FBufferIndex += take;
        done += take;
    }
    return done;
}

int32_t TGIS_BufferedFileStream::Read(void* buffer, int32_t count)
{
    FLastWriteEnd = 0;
    const int64_t start = Position();
    const int32_t done = count > 0 ? ReadPlain(buffer, count) : 0;
    // Bytes cut short by the end of the file are still the file's bytes: the
    // caller must see them deciphered like any others.
    if (OnRead)
        OnRead(this, static_cast<int32_t>(start), buffer, done);
    return done;
}

int32_t TGIS_BufferedFileStream::ReadAt(int64_t position, void* buffer, int32_t count)
{
    int32_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t got = ::pread(FHandle, out + done, static_cast<size_t>(count - done), position + done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            RaiseSystemError(FPath, "cannot read");
        }
        if (got == 0)
            break;
        done += static_cast<int32_t>(got);
    }
    if (OnRead)
        OnRead(this, static_cast<int32_t>(position), buffer, done);
    return done;
}

void TGIS_BufferedFileStream::PlaceFile(int64_t position)
{
    if (::lseek(FHandle, position, SEEK_SET) < 0)
        RaiseSystemError(FPath, "cannot seek in");
}

int32_t TGIS_BufferedFileStream::Write(const void* buffer, int32_t count)
{
    FBufferCount = 0;
    FBufferIndex = 0;
    FReadSize = BlockSize;
    if (count <= 0)
        return 0;
    if (FFilePosition != FLastWriteEnd)
        PlaceFile(FFilePosition);
    const void* source = buffer;
    std::unique_ptr<uint8_t[]> copy;
    if (OnWrite) {
        copy = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
        std::memcpy(copy.get(), buffer, static_cast<size_t>(count));
        OnWrite(this, static_cast<int32_t>(FFilePosition), copy.get(), count);
        source = copy.get();
    }
    int32_t written = 0;
    const auto* bytes = static_cast<const uint8_t*>(source);
    while (written < count) {
        const ssize_t put = ::write(FHandle, bytes + written, static_cast<size_t>(count - written));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // Keep the bookkeeping true to what reached the file.
            FFilePosition += written;
            FLastWriteEnd = FFilePosition;
            FSize = std::max(FSize, FFilePosition);
            RaiseSystemError(FPath, "cannot write");
        }
        if (put == 0)
            break;
        written += static_cast<int32_t>(put);
    }
    if (FFilePosition + written > FSize)
        FSize = FFilePosition + written;
    FFilePosition += written;
    FLastWriteEnd = FFilePosition;
    return written;
}

int64_t TGIS_BufferedFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent)
        target = Position() + offset;
    else if (origin == TSeekOrigin::soEnd)
        target = FSize + offset;
    if (target < 0)
        throw std::system_error(EINVAL, std::generic_category(), "cannot seek in " + FPath);
    const int64_t blockStart = FFilePosition - FBufferCount;
    if (target >= blockStart && target <= FFilePosition) {
        FBufferIndex = static_cast<int32_t>(target - blockStart);
        return target;
    }
    PlaceFile(target);
    FBufferCount = 0;
    FBufferIndex = 0;
    FReadSize = BlockSize;
    FFilePosition = target;
    FLastWriteEnd = target;
    return target;
}

TGIS_FileStamp TGIS_BufferedFileStream::Stamp() const
{
    TGIS_FileStamp stamp;
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        return stamp;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    // The change time moves with every write, and with no call that could
    // set it back as the modification time can be.
    stamp.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

void TGIS_BufferedFileStream::Rewind()
{
    PlaceFile(0);
    FBufferCount = 0;
    FBufferIndex = 0;
    FReadSize = BlockSize;
    FFilePosition = 0;
    FLastWriteEnd = 0;
}
