#include "vector/shp_kept_records.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

} // namespace

TGIS_SHPKeptRecords::PageBlock::PageBlock(std::size_t bytes)
{
    const std::size_t size = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    // Mapped with a large page's room to spare, so that it can start on one.
    void* mapped = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* base = static_cast<std::uint8_t*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    std::uint8_t* start = base + (kLargePage - address % kLargePage) % kLargePage;
    if (start > base)
        ::munmap(base, std::size_t(start - base));
    if (std::uint8_t* end = start + size; end < base + size + kLargePage)
        ::munmap(end, std::size_t(base + size + kLargePage - end));
    ::madvise(start, size, MADV_HUGEPAGE); // only a hint: small pages serve as well
    data_ = start;
    size_ = size;
}

TGIS_SHPKeptRecords::PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

TGIS_SHPKeptRecords::PageBlock& TGIS_SHPKeptRecords::PageBlock::operator=(PageBlock&& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
}

TGIS_SHPKeptRecords::PageBlock::~PageBlock()
{
    if (data_)
        ::munmap(data_, size_);
}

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
        if (blocks_.empty() || blocks_.back().Size() - blockUsed_ < bytes) {
            const std::size_t block = std::max(bytes, std::size_t(8) << 20);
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
    new (&records_[count_++]) Record(r);
}

bool TGIS_SHPKeptRecords::Bind(const TGIS_SHPFilesStamp& stamp)
{
    found_ = 0;
    return !keeping_ && count_ > 0 && stamp_ == stamp;
}

const TGIS_SHPKeptRecords::Record* TGIS_SHPKeptRecords::Find(std::int32_t uid)
{
    while (found_ < count_ && records_[found_].Uid < uid)
        ++found_;
    return found_ < count_ && records_[found_].Uid == uid ? &records_[found_] : nullptr;
}
