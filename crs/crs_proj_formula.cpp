/*
 * Runs the sequence shared by the formula-based projections: the begin step accepts a point, the
 * derived class's formula converts it, and the end step produces the result. Preparation adds the
 * working origin to the base's own.
 */
#include "crs/crs_proj_formula.h"

#include <cmath>
#include <numbers>

TGIS_CSProjFormula::TGIS_CSProjFormula(int code, std::string name, const TGIS_CSProjHeader& header)
    : TGIS_CSProjAbstract(code, std::move(name))
{
    SetHeader(header);
    TGIS_CSProjFormula::Prepare();
}

void TGIS_CSProjFormula::SetHeader(const TGIS_CSProjHeader& header)
{
    Family = header.Family;
    ParameterSet = header.ParameterSet;
    HasInverse = header.HasInverse;
    IsEllipsoidal = header.IsEllipsoidal;
    DescriptionSuffix = header.DescriptionSuffix;
}

void TGIS_CSProjFormula::Prepare()
{
    TGIS_CSProjAbstract::Prepare();
    PrepareOrigin();
}

TGIS_Point TGIS_CSProjFormula::Project(const TGIS_Point& point)
{
    // A rejected point skips the formula but still passes through ProjectEnd, which supplies the
    // return value either way.
    if (ProjectBegin(point))
        Forward();
    return ProjectEnd();
}

TGIS_Point TGIS_CSProjFormula::Unproject(const TGIS_Point& point)
{
    if (!HasInverse)
        return TGIS_CSProjAbstract::Unproject(point);
    if (UnprojectBegin(point))
        Inverse();
    return UnprojectEnd();
}

double TGIS_CSProjFormula::ClampedAsin(double v, double bound)
{
    const double av = std::fabs(v);
    if (av <= 1)
        return std::asin(v);
    // Beyond the bound the error is set, yet ±π/2 is still returned, so callers must check
    // ErrorNumber.
    if (av > bound)
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
    return v < 0 ? -std::numbers::pi / 2 : std::numbers::pi / 2;
}
