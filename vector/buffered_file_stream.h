#pragma once
// File streams under the shapefile and DBF readers. Reads are served from a
// 4096-byte block, grown while the file is read straight through; writes go
// straight to the file. Every byte read or written
// passes through optional hooks so that enciphered map files can be read and
// written transparently.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/errors.h"

class TGIS_StreamAbstract;

// Transforms Count bytes at Buffer in place. Offset is the file offset of the
// first byte (the low 32 bits of the 64-bit position). A hook pair must work
// byte by byte as a function of value and offset alone: callers read in
// pieces of any size and may read the same byte more than once.
using TGIS_ReadWriteEvent =
    std::function<void(TGIS_StreamAbstract* sender, int32_t offset, void* buffer, int32_t count)>;

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Which file a stream has open and when it last changed, as the system
// tells it now: bytes read from it earlier still hold while it is the same.
struct TGIS_FileStamp {
    uint64_t Device = 0, Inode = 0;
    int64_t Size = -1;
    int64_t ChangedNs = 0;
    bool operator==(const TGIS_FileStamp&) const = default;
};

// A file that cannot be opened or created. Kept apart from EGIS_Exception:
// it is the operating system's failure, not a fault in the data.
class EFOpenError : public Exception {
public:
    EFOpenError(const std::string& message, int errorCode) : Exception(message), ErrorCode(errorCode) {}
    int ErrorCode;
};

class TGIS_StreamAbstract {
public:
    virtual ~TGIS_StreamAbstract() = default;
    TGIS_StreamAbstract(const TGIS_StreamAbstract&) = delete;
    TGIS_StreamAbstract& operator=(const TGIS_StreamAbstract&) = delete;

    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Position() const = 0;
    virtual int64_t Size() const = 0;
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    const std::string& Path() const { return path_; }

    TGIS_ReadWriteEvent OnRead;
    TGIS_ReadWriteEvent OnWrite;

protected:
    TGIS_StreamAbstract() = default;
    std::string path_;
};

class TGIS_BufferedFileStream : public TGIS_StreamAbstract {
public:
    static constexpr int32_t BlockSize = 4096;
    // The largest block a reading straight through the file grows to.
    static constexpr int32_t ReadAheadSize = 65536;

    // createNew: create (or truncate) the file for writing; otherwise open an
    // existing file for reading only. Raises EFOpenError on failure.
    TGIS_BufferedFileStream(const std::string& path, bool createNew, TGIS_ReadWriteEvent onRead = {},
                            TGIS_ReadWriteEvent onWrite = {});
    ~TGIS_BufferedFileStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Position() const override { return filePosition_ - bufferCount_ + bufferIndex_; }
    int64_t Size() const override { return size_; }
    virtual bool Eof() const { return Position() >= size_; }
    virtual void Rewind();
    // The open file's stamp now; Size -1 when the system cannot tell.
    TGIS_FileStamp Stamp() const;

protected:
    // Reads Count bytes at Position in one piece, past the block and without
    // moving the stream: bulk copies of long byte ranges would otherwise cost
    // a system call per block. The read hook sees the bytes as usual.
    int32_t ReadAt(int64_t position, void* buffer, int32_t count);
    int Handle() const { return handle_; }

private:
    int32_t ReadPlain(void* buffer, int32_t count);
    void PlaceFile(int64_t position);

    int handle_ = -1;
    int64_t filePosition_ = 0;
    int64_t size_ = 0;
    int64_t lastWriteEnd_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    int32_t bufferCapacity_ = BlockSize;
    // Bytes asked of the file at the next refill: a block at first and after
    // every jump, doubled while each refill follows the block before it, so
    // that a walk over a large file costs few system calls and a reader
    // jumping about reads no more than before.
    int32_t readSize_ = BlockSize;
    int32_t bufferCount_ = 0;
    int32_t bufferIndex_ = 0;
};
