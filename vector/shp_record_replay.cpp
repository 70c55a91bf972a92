/*
 * Keeps the ascending record numbers found by one complete walk, so that a later walk by the same
 * extent can jump from one to the next. Begin decides between replaying and noting, Next or Note
 * then serves the walk record by record, and End makes the noted list the remembered one only if
 * the walk was judged by the extent it began with.
 */
#include "vector/shp_record_replay.h"

void TGIS_SHPRecordReplay::Begin(const TGIS_SHPFilesStamp& stamp, const TGIS_Extent& extent, const TGIS_Point& margin)
{
    walkStamp_ = stamp;
    walkExtent_ = extent;
    margin_ = margin;
    walkUids_.clear();
    replaying_ =
        valid_ && stamp_ == stamp && GisIsSameExtent(extent_, extent) && margin.X <= reach_.X && margin.Y <= reach_.Y;
    noting_ = !replaying_ && !GisIsHugeExtent(extent);
    index_ = 0;
    readEnd_ = -1;
}

void TGIS_SHPRecordReplay::Stop()
{
    noting_ = false;
    replaying_ = false;
    walkUids_ = {};
}

void TGIS_SHPRecordReplay::Forget()
{
    Stop();
    valid_ = false;
    uids_ = {};
}

std::int32_t TGIS_SHPRecordReplay::Next(std::int32_t last, std::int32_t past)
{
    // `last` must not fall during a walk, since index_ only moves forward: with 3, 7 and 9 found,
    // Next(3, past) gives 7 and Next(9, past) gives `past`.
    while (index_ < uids_.size() && uids_[index_] <= last)
        ++index_;
    return index_ < uids_.size() ? uids_[index_] : past;
}

void TGIS_SHPRecordReplay::Note(std::int32_t uid)
{
    if (!noting_)
        return;
    // With 1000 entries the 251st find ends the noting, and the list remembered from an earlier
    // walk stays as it was.
    if (walkUids_.size() >= static_cast<std::size_t>(walkStamp_.Entries) / 4) {
        noting_ = false;
        walkUids_ = {};
        return;
    }
    walkUids_.push_back(uid);
}

void TGIS_SHPRecordReplay::End(const TGIS_Extent& cursorExtent)
{
    replaying_ = false;
    if (!noting_)
        return;
    noting_ = false;
    if (!GisIsSameExtent(cursorExtent, walkExtent_))
        return;
    valid_ = true;
    stamp_ = walkStamp_;
    extent_ = walkExtent_;
    reach_ = margin_;
    uids_.swap(walkUids_);
    walkUids_ = {};
}
