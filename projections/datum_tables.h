#pragma once
// The built-in ellipsoid and datum tables from which the global lists are
// built at start-up. Kept apart from the list code so the large tables stay
// in one translation unit.

struct TGIS_EllipsoidTableRow {
    const char* Code;
    const char* Description;
    const char* Name;
    double SemiMajor;
    double InverseFlattening;
};

// One row of the three-parameter table: shifts and sigmas in metres, the
// validity box in degrees.
struct TGIS_DatumTableRow {
    const char* Code;
    const char* Description;
    const char* Ellipsoid;
    double DeltaX, SigmaX, DeltaY, SigmaY, DeltaZ, SigmaZ;
    double South, North, West, East;
};

// One row of the seven-parameter table: shifts in metres, rotations in arc
// seconds, scale difference dimensionless.
struct TGIS_Datum7TableRow {
    const char* Code;
    const char* Description;
    const char* Ellipsoid;
    double DeltaX, DeltaY, DeltaZ;
    double RotationX, RotationY, RotationZ;
    double Scale;
};

extern const TGIS_EllipsoidTableRow GisEllipsoidTable[];
extern const int GisEllipsoidTableCount;
extern const TGIS_DatumTableRow GisDatumTable3Param[];
extern const int GisDatumTable3ParamCount;
extern const TGIS_Datum7TableRow GisDatumTable7Param[];
extern const int GisDatumTable7ParamCount;
