#pragma once
// The records a paint's shape pass read through the index, as read (the
// read hook already applied), for the label and chart passes after it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/large_pages.h"
#include "vector/shp_file.h"

class TGIS_SHPKeptRecords {
public:
    struct Record {
        std::int32_t Uid = 0;
        TGIS_SHXEntry Entry;
        TGIS_SHPRecordHeader Header;
        const std::uint8_t* Content = nullptr;
        std::int32_t Size = 0;
    };
    // Records live in raw pages and are never destroyed one by one.
    static_assert(std::is_trivially_destructible_v<Record>);

    // Starts keeping the records of the files as `stamp` gives them: at
    // most `most` records and `budget` bytes of them in all. False, with
    // nothing kept, when the memory is not to be had.
    bool Start(const TGIS_SHPFilesStamp& stamp, std::size_t most, std::size_t budget);
    // Ends keeping; what was kept is kept for the walks after.
    void Stop() { keeping_ = false; }
    void Forget();
    bool Keeping() const { return keeping_; }

    // Keeps record `uid`, read as `header` and `content` through `entry`.
    // Past the count or the budget, keeping stops: the later passes read
    // the files, as without.
    void Keep(std::int32_t uid, const TGIS_SHXEntry& entry, const TGIS_SHPRecordHeader& header,
              const std::uint8_t* content, std::int32_t size);

    // At the start of a walk: whether the kept bytes stand for the files as
    // `stamp` now gives them, and a search from the first record.
    bool Bind(const TGIS_SHPFilesStamp& stamp);
    // Record `uid` of a bound walk, which asks for ascending numbers.
    const Record* Find(std::int32_t uid);

private:
    bool keeping_ = false;
    // The files they were read from: the bytes hold for no other.
    TGIS_SHPFilesStamp stamp_;
    std::size_t budget_ = 0;
    // Ascending uids, as many as the walk by the found records can read;
    // in large pages too, as a paint fills them once.
    std::optional<LargePageBlock> index_;
    Record* records_ = nullptr;
    std::size_t count_ = 0, capacity_ = 0;
    // Contents in blocks that never move, so that no copy of all of them is
    // ever made.
    std::vector<LargePageBlock> blocks_;
    std::size_t blockUsed_ = 0, bytes_ = 0;
    // Where the search of the walk that runs stands.
    std::size_t found_ = 0;
};
