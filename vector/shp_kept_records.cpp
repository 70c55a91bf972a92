/*
 * Copies records, in ascending uid order, into a raw index array and content blocks, then hands
 * them back through a forward-only search. Start opens the pass, and Keep appends until Stop or a
 * limit ends it. Bind must then precede each walk of Find calls, because it resets their shared
 * cursor.
 */
#include "vector/shp_kept_records.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

void TGIS_SHPKeptRecords::Forget() { *this = TGIS_SHPKeptRecords(); }

bool TGIS_SHPKeptRecords::Start(const TGIS_SHPFilesStamp& stamp, std::size_t most, std::size_t budget)
{
    Forget();
    try {
        index_.emplace(std::max<std::size_t>(most, 1) * sizeof(Record));
    } catch (const std::bad_alloc&) {
        return false;
    }
    records_ = reinterpret_cast<Record*>(index_->Data());
    capacity_ = most;
    budget_ = budget;
    stamp_ = stamp;
    keeping_ = true;
    return true;
}

void TGIS_SHPKeptRecords::Keep(std::int32_t uid, const TGIS_SHXEntry& entry, const TGIS_SHPRecordHeader& header,
                               const std::uint8_t* content, std::int32_t size)
{
    if (!keeping_)
        return;
    if (count_ > 0 && uid <= records_[count_ - 1].Uid)
        return; // a walk begun again inside the pass
    // Records already held stay usable; only later ones are missing.
    if (count_ == capacity_) {
        keeping_ = false;
        return;
    }
    const auto bytes = static_cast<std::size_t>(std::max(size, 0));
    Record r;
    r.Uid = uid;
    r.Entry = entry;
    r.Header = header;
    r.Size = static_cast<std::int32_t>(bytes);
    if (bytes > 0) {
        // Contents never straddle blocks, so a tail too short for this one is left unused.
        if (blocks_.empty() || blocks_.back().Size() - blockUsed_ < bytes) {
            const std::size_t block = std::max(bytes, std::size_t(8) << 20);
            // The budget counts whole blocks: with 16 MiB held, another 8 MiB block exceeds 20
            // MiB, however small the content.
            if (bytes_ + block > budget_) {
                keeping_ = false;
                return;
            }
            try {
                blocks_.emplace_back(block);
            } catch (const std::bad_alloc&) {
                keeping_ = false;
                return;
            }
            blockUsed_ = 0;
            bytes_ += blocks_.back().Size();
        }
        std::uint8_t* at = blocks_.back().Data() + blockUsed_;
        std::memcpy(at, content, bytes);
        blockUsed_ += bytes;
        r.Content = at;
    }
    // The count grows only here, so an early return leaves no partial record.
    new (&records_[count_++]) Record(r);
}

bool TGIS_SHPKeptRecords::Bind(const TGIS_SHPFilesStamp& stamp)
{
    found_ = 0;
    return !keeping_ && count_ > 0 && stamp_ == stamp;
}

const TGIS_SHPKeptRecords::Record* TGIS_SHPKeptRecords::Find(std::int32_t uid)
{
    // With uids 3, 7 and 9, Find(7) followed by Find(5) gives nullptr, while repeating Find(7)
    // succeeds.
    while (found_ < count_ && records_[found_].Uid < uid)
        ++found_;
    return found_ < count_ && records_[found_].Uid == uid ? &records_[found_] : nullptr;
}
