#pragma once
// The catalogue's built-in tables, as generated into crs_tables_generated.cpp
// by scripts/generate_crs_tables.py. Each list fills itself from its table in
// table order; nothing reads a table file at run time.
#include <span>

struct CrsUnitRow {
    int Code;
    const char* Name;
    int Kind; // 0 angular, 1 linear
    double Factor;
};

struct CrsPrimeMeridianRow {
    int Code;
    const char* Name;
    double LongitudeDegrees; // converted to radians when the list is filled
};

struct CrsEllipsoidRow {
    int Code;
    const char* Name;
    double SemiMajor;
    double InverseFlattening; // 0: a sphere
};

struct CrsDatumRow {
    int Code;
    const char* Name;
    int EllipsoidCode;
    int TransformCode; // 0: none
};

// Parameters in stored units: metres, radians, scale differences as plain
// numbers; their meaning per method is TGIS_CSTransformList::Add's.
struct CrsTransformRow {
    int Code;
    int Method;
    int DatumCode;
    int Variant;
    int Area;
    double P[10];
};

struct CrsGeographicRow {
    int Code;
    const char* Name;
    int DatumCode; // 0: none
    int PrimeMeridianCode;
    int UnitsCode;
};

std::span<const CrsUnitRow> CrsUnitTable();
std::span<const CrsPrimeMeridianRow> CrsPrimeMeridianTable();
std::span<const CrsEllipsoidRow> CrsEllipsoidTable();
std::span<const CrsDatumRow> CrsDatumTable();
std::span<const CrsTransformRow> CrsTransformTable();
std::span<const CrsGeographicRow> CrsGeographicTable();
