/*
 * Serves reads from a block held in memory and sends writes straight to a POSIX descriptor.
 * filePosition_ is the file offset at the block's end, so the caller's position is filePosition_ -
 * bufferCount_ + bufferIndex_, and whatever moves the descriptor must keep these three in step.
 * Read and Write pass their bytes through the hooks, while ReadAt goes past the block without
 * disturbing it. Failures while opening raise EFOpenError, later ones std::system_error.
 */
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

// Reads errno itself, so it must directly follow the failing call.
[[noreturn]] void RaiseSystemError(const std::string& path, const char* what)
{
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
}

} // namespace

// The destructor does not run when a constructor throws, so the failure paths after open close the
// descriptor themselves.
TGIS_BufferedFileStream::TGIS_BufferedFileStream(const std::string& path, bool createNew, TGIS_ReadWriteEvent onRead,
                                                 TGIS_ReadWriteEvent onWrite)
{
    path_ = path;
    OnRead = std::move(onRead);
    OnWrite = std::move(onWrite);
    const int flags = createNew ? (O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
    handle_ = ::open(path.c_str(), flags, 0666);
    if (handle_ < 0)
        RaiseOpenError(path, errno);
    struct stat st {};
    if (::fstat(handle_, &st) != 0) {
        // Saved first because close may overwrite errno.
        const int code = errno;
        ::close(handle_);
        RaiseOpenError(path, code);
    }
    // Opening a directory for reading succeeds and only a later read would fail, so it is refused
    // here.
    if (S_ISDIR(st.st_mode)) {
        ::close(handle_);
        RaiseOpenError(path, EISDIR);
    }
    // From here on the size is tracked by Write alone; growth caused by another process goes
    // unnoticed.
    size_ = st.st_size;
    buffer_ = std::make_unique<uint8_t[]>(BlockSize);
}

TGIS_BufferedFileStream::~TGIS_BufferedFileStream()
{
    if (handle_ >= 0)
        ::close(handle_);
}

// Returns less than count only at the end of the file. On a fresh stream over a long file, 10000
// bytes take a refill of 4096 and one of 8192, of which 5904 are used; filePosition_ is then 12288
// and the position 12288 - 8192 + 5904 = 10000.
int32_t TGIS_BufferedFileStream::ReadPlain(void* buffer, int32_t count)
{
    int32_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        if (bufferIndex_ == bufferCount_) {
            // A block read to its end with another wanted right after it.
            if (bufferCount_ > 0 && readSize_ < ReadAheadSize)
                readSize_ *= 2;
            // The old block is used up by now, so nothing needs copying into the larger one.
            if (bufferCapacity_ < readSize_) {
                buffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(readSize_));
                bufferCapacity_ = readSize_;
            }
            ssize_t got;
            do {
                got = ::read(handle_, buffer_.get(), static_cast<size_t>(readSize_));
            } while (got < 0 && errno == EINTR);
            if (got < 0)
                RaiseSystemError(path_, "cannot read");
            filePosition_ += got;
            bufferIndex_ = 0;
            bufferCount_ = static_cast<int32_t>(got);
            if (got == 0)
                break;
        }
        const int32_t take = std::min(count - done, bufferCount_ - bufferIndex_);
        std::memcpy(out + done, buffer_.get() + bufferIndex_, static_cast<size_t>(take));
        bufferIndex_ += take;
        done += take;
    }
    return done;
}

int32_t TGIS_BufferedFileStream::Read(void* buffer, int32_t count)
{
    lastWriteEnd_ = 0;
    // Taken before ReadPlain moves the position, since the hook needs the offset of the first
    // byte.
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
        // pread leaves the descriptor's offset alone, so filePosition_ and the block stay valid.
        const ssize_t got = ::pread(handle_, out + done, static_cast<size_t>(count - done), position + done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            RaiseSystemError(path_, "cannot read");
        }
        if (got == 0)
            break;
        done += static_cast<int32_t>(got);
    }
    if (OnRead)
        OnRead(this, static_cast<int32_t>(position), buffer, done);
    return done;
}

// Moves only the descriptor; the caller updates filePosition_ and drops the block.
void TGIS_BufferedFileStream::PlaceFile(int64_t position)
{
    if (::lseek(handle_, position, SEEK_SET) < 0)
        RaiseSystemError(path_, "cannot seek in");
}

int32_t TGIS_BufferedFileStream::Write(const void* buffer, int32_t count)
{
    bufferCount_ = 0;
    bufferIndex_ = 0;
    readSize_ = BlockSize;
    if (count <= 0)
        return 0;
    // Writes that follow one another need no lseek: after 100 bytes at offset 0 both values are
    // 100. Read zeroes lastWriteEnd_, which forces the seek again unless filePosition_ is 0.
    if (filePosition_ != lastWriteEnd_)
        PlaceFile(filePosition_);
    const void* source = buffer;
    std::unique_ptr<uint8_t[]> copy;
    // The hook changes bytes in place, so it gets a copy and the caller's buffer stays as it was.
    if (OnWrite) {
        copy = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
        std::memcpy(copy.get(), buffer, static_cast<size_t>(count));
        OnWrite(this, static_cast<int32_t>(filePosition_), copy.get(), count);
        source = copy.get();
    }
    int32_t written = 0;
    const auto* bytes = static_cast<const uint8_t*>(source);
    while (written < count) {
        const ssize_t put = ::write(handle_, bytes + written, static_cast<size_t>(count - written));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // Keep the bookkeeping true to what reached the file.
            filePosition_ += written;
            lastWriteEnd_ = filePosition_;
            size_ = std::max(size_, filePosition_);
            RaiseSystemError(path_, "cannot write");
        }
        if (put == 0)
            break;
        written += static_cast<int32_t>(put);
    }
    // Overwriting bytes inside the file leaves the size alone; only a write past the end raises
    // it.
    if (filePosition_ + written > size_)
        size_ = filePosition_ + written;
    filePosition_ += written;
    lastWriteEnd_ = filePosition_;
    return written;
}

int64_t TGIS_BufferedFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent)
        target = Position() + offset;
    else if (origin == TSeekOrigin::soEnd)
        target = size_ + offset;
    // Checked before any state changes, so a refused seek leaves the stream where it was.
    if (target < 0)
        throw std::system_error(EINVAL, std::generic_category(), "cannot seek in " + path_);
    const int64_t blockStart = filePosition_ - bufferCount_;
    // Inside the block only the index moves: with bytes 0 to 4095 held, a seek to 32 sets it to 32
    // without a system call. The block's end counts too, and the next read then refills. With no
    // block held, only the current offset matches.
    if (target >= blockStart && target <= filePosition_) {
        bufferIndex_ = static_cast<int32_t>(target - blockStart);
        return target;
    }
    // Done before the fields change, so that a failed lseek leaves them describing the old place.
    PlaceFile(target);
    bufferCount_ = 0;
    bufferIndex_ = 0;
    readSize_ = BlockSize;
    filePosition_ = target;
    lastWriteEnd_ = target;
    return target;
}

// Asks the open descriptor, not the path, so a file renamed or replaced under that path does not
// alter which file is described.
TGIS_FileStamp TGIS_BufferedFileStream::Stamp() const
{
    TGIS_FileStamp stamp;
    struct stat st {};
    if (::fstat(handle_, &st) != 0)
        return stamp;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    // The change time moves with every write, and with no call that could
    // set it back as the modification time can be.
    stamp.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// Unlike Seek to 0, this drops the block even when it starts at 0, so the next read fetches the
// bytes from the file again.
void TGIS_BufferedFileStream::Rewind()
{
    PlaceFile(0);
    bufferCount_ = 0;
    bufferIndex_ = 0;
    readSize_ = BlockSize;
    filePosition_ = 0;
    lastWriteEnd_ = 0;
}
