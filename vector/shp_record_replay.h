#pragma once
// What a walk of a shapefile found, for the next walk by the same extent:
// the label and chart passes after the shape pass of a paint read only the
// records that can meet it, through the index, rather than the whole file.
#include <cstdint>
#include <vector>

#include "kernel/gis_types.h"
#include "vector/shp_file.h"

class TGIS_SHPRecordReplay {
public:
    // At the start of a walk of the files as `stamp` gives them, by `extent`
    // with records taken to reach `margin` beyond their own extent. The walk
    // replays what the last one found when that one walked the same files by
    // the same extent with a reach at least as wide (records found by a
    // wider reach include those of a narrower one); otherwise it notes what
    // it finds, unless the extent covers the whole layer and finds every
    // record.
    void Begin(const TGIS_SHPFilesStamp& stamp, const TGIS_Extent& extent, const TGIS_Point& margin);
    // Ends the walk without anything to remember from it.
    void Stop();
    // Forgets every walk: the files are no longer the ones walked.
    void Forget();

    bool Replaying() const { return replaying_; }
    bool Noting() const { return noting_; }
    const TGIS_Point& Margin() const { return margin_; }
    // Whether a walk that read the files to their end is remembered, and
    // how many records it found.
    bool HasFound() const { return valid_; }
    std::size_t FoundCount() const { return uids_.size(); }

    // The first found record after `last`; `past` when there is none.
    std::int32_t Next(std::int32_t last, std::int32_t past);
    // A record that meets the walk's extent. Where more than a quarter of
    // the records do, reading straight through the file costs less than
    // going from one to the next, and the walk notes no more.
    void Note(std::int32_t uid);
    // The walk read every record; `cursorExtent` is the extent its records
    // were judged by at the end (a cursor prepared anew during the walk
    // judged them by another one).
    void End(const TGIS_Extent& cursorExtent);

    // Whether the record at `offset` follows the one read last in the file.
    bool Follows(std::int64_t offset) const { return offset == readEnd_; }
    void Read(std::int64_t end) { readEnd_ = end; }

private:
    // The last walk that read the files to their end.
    bool valid_ = false;
    TGIS_SHPFilesStamp stamp_;
    TGIS_Extent extent_{};
    TGIS_Point reach_{};
    std::vector<std::int32_t> uids_; // ascending
    // The walk that runs.
    TGIS_SHPFilesStamp walkStamp_;
    TGIS_Extent walkExtent_{};
    TGIS_Point margin_{};
    std::vector<std::int32_t> walkUids_;
    bool noting_ = false;
    bool replaying_ = false;
    std::size_t index_ = 0;
    std::int64_t readEnd_ = -1;
};
