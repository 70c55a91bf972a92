#pragma once
// The check of a shapefile's records made when its layer opens: every
// record its index names (or, without an index, every record the main file
// chains) lies inside the main file, is the one its place names, and holds
// what its type and counts say, so that no later walk, paint, print or save
// meets a record it cannot read. And the check of the table beside it: as
// many whole records as its header counts and as the map has objects.
#include "kernel/gis_exception.h"

#include <cstdint>
#include <string>

class TGIS_FileSHP;
class TGIS_FileSHX;
class TGIS_FileDBF;

// A record of the map that does not fit its files; File is the file that is
// wrong (the index for an entry that does not match a main file whole
// without it), Record the record's number from 1.
class EGIS_DamagedRecord : public EGIS_Exception {
public:
    EGIS_DamagedRecord(const std::string& file, std::int32_t record);
    std::string File;
    std::int32_t Record;
};

// A map of a shape type that the kernel does not read (MultiPatch): opened
// empty, it would look like a map without objects.
class EGIS_UnsupportedShapeType : public EGIS_Exception {
public:
    EGIS_UnsupportedShapeType(const std::string& file, std::int32_t fileType);
    std::string File;
    std::int32_t FileType;
};

// A table that does not hold what its map needs: fewer whole records than
// its header counts (Read of Counted), or a count other than the map's
// objects (Objects).
class EGIS_ShortTable : public EGIS_Exception {
public:
    EGIS_ShortTable(const std::string& file, std::int32_t read, std::int32_t counted, std::int32_t objects);
    std::string File;
    std::int32_t Read;
    std::int32_t Counted;
    std::int32_t Objects;
};

// Checks every record of `shp` and gives their number; raises
// EGIS_DamagedRecord for the first that does not fit, and
// EGIS_UnsupportedShapeType for a file of records the kernel does not read. Reads the index and
// the first bytes of each record (its header, counts and part starts),
// never the points, in large pieces.
std::int32_t GisCheckSHPRecords(TGIS_FileSHP& shp, TGIS_FileSHX* shx);

// Raises EGIS_ShortTable unless `dbf` holds `objects` whole records, as
// its header counts.
void GisCheckDBFRecords(TGIS_FileDBF& dbf, std::int32_t objects);
