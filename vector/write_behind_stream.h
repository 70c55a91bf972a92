#pragma once
// A file stream that gathers its writes in memory and hands them to the
// stream underneath in large pieces. The streams themselves write straight
// through, one system call per Write; a layer save issues several small
// writes per record, which on a large layer costs far more than the data.
// The write hooks still see every byte once, at its own file offset, so
// enciphered files come out the same.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <system_error>
#include <vector>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/buffered_file_stream.h"

template <class Stream>
class TGIS_WriteBehindStream final : public Stream {
public:
    static constexpr std::size_t Capacity = 1 << 20;

    using Stream::Stream;

    // Told of each piece once the file holds it (the file's handle, the
    // piece's offset and length); a writer sets the disk writing it there,
    // so that its fsync waits only for the tail.
    std::function<void(int handle, int64_t offset, int64_t count)> OnPassedOn;

    // Pending bytes are lost here when Flush was not called: a failed write
    // cannot be reported from a destructor, so writers flush before closing.
    ~TGIS_WriteBehindStream() override = default;

    int32_t Write(const void* buffer, int32_t count) override
    {
        if (count <= 0)
            return 0;
        const auto n = static_cast<std::size_t>(count);
        if (pending_.size() + n > Capacity)
            Flush();
        if (n >= Capacity) {
            PassOn(buffer, count);
            return count;
        }
        if (pending_.capacity() < Capacity)
            pending_.reserve(Capacity);
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        pending_.insert(pending_.end(), bytes, bytes + n);
        return count;
    }

    int32_t Read(void* buffer, int32_t count) override
    {
        Flush();
        return Stream::Read(buffer, count);
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        int64_t target = offset;
        if (origin == TSeekOrigin::soCurrent)
            target = Position() + offset;
        else if (origin == TSeekOrigin::soEnd)
            target = Size() + offset;
        // Appending writers re-seek to the end before each record.
        if (!pending_.empty() && target == Position())
            return target;
        Flush();
        return Stream::Seek(target, TSeekOrigin::soBeginning);
    }

    int64_t Position() const override { return Stream::Position() + static_cast<int64_t>(pending_.size()); }
    int64_t Size() const override { return std::max(Stream::Size(), Position()); }
    bool Eof() const override { return Position() >= Size(); }

    // Raises "0032" with the file's name when the file takes fewer bytes
    // than it was given (a full disk, a size limit).
    void Flush()
    {
        if (pending_.empty())
            return;
        // Cleared first: a failed piece is not retried by a later Flush.
        std::vector<uint8_t> pending;
        pending.swap(pending_);
        PassOn(pending.data(), static_cast<int32_t>(pending.size()));
        pending.clear();
        pending_.swap(pending);
    }

private:
    void PassOn(const void* buffer, int32_t count)
    {
        const int64_t start = Stream::Position();
        int32_t written = 0;
        try {
            written = Stream::Write(buffer, count);
        } catch (const std::system_error& e) {
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, this->Path(), e.code().value());
        }
        if (written != count)
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, this->Path(), ENOSPC);
        if (OnPassedOn)
            OnPassedOn(this->Handle(), start, count);
    }

    std::vector<uint8_t> pending_;
};
