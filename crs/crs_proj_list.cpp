/*
 * Fills the projection catalogue from one static table that pairs a factory function with a name.
 * The constructor of the list calls Init, which walks the table from top to bottom, hands each
 * factory the next code and adds the instance it returns. A code is written nowhere in the table:
 * it follows from the position of the entry alone, so the order of the entries is part of the
 * data. To add a projection, include its header, append its entry at the end and raise the
 * asserted count.
 */
#include "crs/crs_proj_list.h"

#include "crs/crs_grids.h"
#include "crs/crs_proj_azimuthal.h"
#include "crs/crs_proj_conic.h"
#include "crs/crs_proj_cylindrical.h"
#include "crs/crs_proj_globular.h"
#include "crs/crs_proj_landsat.h"
#include "crs/crs_proj_oblique_mercator.h"
#include "crs/crs_proj_pseudocylindrical.h"
#include "crs/crs_proj_regional.h"
#include "crs/crs_proj_stereographic.h"
#include "crs/crs_proj_transverse_mercator.h"
#include "crs/crs_proj_two_point.h"
#include "crs/crs_proj_world.h"
#include "crs/crs_proj_world_other.h"

// Holds null until a list is assigned to it, so lookups through it have to wait for that.
// Assigning another list or resetting the pointer destroys the list held before.
std::unique_ptr<TGIS_CSProjList> CSProjList;

namespace {

using Maker = std::unique_ptr<TGIS_CSProjAbstract> (*)(int code, std::string name);

// Gives every projection class a factory of one and the same signature, so that its address fits a
// plain Maker pointer in the table. T needs a constructor taking a code and a name, and has to
// derive from TGIS_CSProjAbstract, otherwise the conversion of the returned pointer does not
// compile.
template <class T>
std::unique_ptr<TGIS_CSProjAbstract> Make(int code, std::string name)
{
    // The name arrives by value and is moved on, so the string is built from the table's literal
    // only once per instance on the way to the constructor.
    return std::make_unique<T>(code, std::move(name));
}

// A plain aggregate of a function address and a literal. The table therefore needs no code to run
// at start-up and is complete even for a list that is built while other globals are still being
// initialised.
struct Entry {
    // Builds a new instance at each call; the caller owns what it returns.
    Maker make;
    // Given to the instance as its name and independent of the class name:
    // TGIS_CSProjInternationalMapWorldPolyconic, for one, is entered as IMWP. Editing the text
    // changes the name the projection is registered under.
    const char* name;
};

// In code order from 810001; the names are stored as they stand.
const Entry kEntries[] = {
    {Make<TGIS_CSProjAlbers>, "Albers"},
    {Make<TGIS_CSProjLambert>, "Lambert"},
    {Make<TGIS_CSProjAzimuthalEquidistant>, "Azimuthal_Equidistance"},
    {Make<TGIS_CSProjAiry>, "Airy"},
    {Make<TGIS_CSProjAitof>, "Aitof"},
    {Make<TGIS_CSProjWinkelTripel>, "Winkel_Tripel"},
    {Make<TGIS_CSProjAugust>, "August_Epicycloidal"},
    {Make<TGIS_CSProjBonne>, "Bonne"},
    {Make<TGIS_CSProjWerner>, "Werner"},
    {Make<TGIS_CSProjCassini>, "Cassini"},
    {Make<TGIS_CSProjCentralCylindrical>, "Central_Cylindrical"},
    {Make<TGIS_CSProjEqualAreaCylindrical>, "Equal_Area_Cylindrical"},
    {Make<TGIS_CSProjBehrmann>, "Behrmann"},
    {Make<TGIS_CSProjGallOrthographic>, "Gall_Orthographic"},
    {Make<TGIS_CSProjEckert_I>, "Eckert_I"},
    {Make<TGIS_CSProjEckert_II>, "Eckert_II"},
    {Make<TGIS_CSProjEckert_III>, "Eckert_III"},
    {Make<TGIS_CSProjPutnins_P1>, "Putnins_P1"},
    {Make<TGIS_CSProjWagner_VI>, "Wagner_VI"},
    {Make<TGIS_CSProjKavraisky_VII>, "Kavraisky_VII"},
    {Make<TGIS_CSProjEckert_IV>, "Eckert_IV"},
    {Make<TGIS_CSProjEckert_V>, "Eckert_V"},
    {Make<TGIS_CSProjPlateCarree>, "Plate_Carree"},
    {Make<TGIS_CSProjEquidistantConic>, "Equidistant_Conic"},
    {Make<TGIS_CSProjSinusoidal>, "Sinusoidal"},
    {Make<TGIS_CSProjEckert_VI>, "Eckert_VI"},
    {Make<TGIS_CSProjFlatPolarSinusoidal>, "Flat_Polar_Sinusoidals"},
    {Make<TGIS_CSProjGnomic>, "Gnomic"},
    {Make<TGIS_CSProjLambertAzimuthalEqualArea>, "Azimuthal_Equal_Area"},
    {Make<TGIS_CSProjLarrivee>, "Larrivee"},
    {Make<TGIS_CSProjLambertConformalConic>, "Lambert_Conformal_Conic"},
    {Make<TGIS_CSProjLoximuthal>, "Loximuthal"},
    {Make<TGIS_CSProjMercator>, "Mercator"},
    {Make<TGIS_CSProjMillerCylindrical>, "Miller_Cylindrical"},
    {Make<TGIS_CSProjMillerOblatedStereographic>, "Miller_Oblated_Stereographic"},
    {Make<TGIS_CSProjLeeOblatedStereographic>, "Lee_Oblated_Stereographic"},
    {Make<TGIS_CSProjGS48>, "GS48"},
    {Make<TGIS_CSProjGS50>, "GS50"},
    {Make<TGIS_CSProjModifiedStererographicsForAlaska>, "Modified_Stererographics_For_Alaska"},
    {Make<TGIS_CSProjMollweide>, "Mollweide"},
    {Make<TGIS_CSProjWagner_IV>, "Wagner_IV"},
    {Make<TGIS_CSProjWagner_V>, "Wagner_V"},
    {Make<TGIS_CSProjNewZealandMapGrid>, "New_Zealand_Map_Grid"},
    {Make<TGIS_CSProjHotineObliqueMercatorTwoPoint>, "Hotine_Oblique_Mercator_Two_Point"},
    {Make<TGIS_CSProjHotineObliqueMercatorAzimuthCenter>, "Hotine_Oblique_Mercator_Azimuth_Center"},
    {Make<TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin>, "Hotine_Oblique_Mercator_Azimuth_Natural_Origin"},
    {Make<TGIS_CSProjEuler>, "Euler"},
    {Make<TGIS_CSProjTissot>, "Tissot"},
    {Make<TGIS_CSProjMurdoch_I>, "Murdoch_I"},
    {Make<TGIS_CSProjMurdoch_II>, "Murdoch_II"},
    {Make<TGIS_CSProjMurdoch_III>, "Murdoch_III"},
    {Make<TGIS_CSProjVitkovsky_I>, "Vitkovsky I"},
    {Make<TGIS_CSProjPerspectiveConic>, "Perspective_Conic"},
    {Make<TGIS_CSProjStereographic>, "Stereographic"},
    {Make<TGIS_CSProjPolarStereographic>, "Polar Stereographic"},
    {Make<TGIS_CSProjUniversalPolarStereographic>, "Universal Polar Stereographic"},
    {Make<TGIS_CSProjDoubleStereographic>, "Double_Stereographic"},
    {Make<TGIS_CSProjOrthographic>, "Orthographic"},
    {Make<TGIS_CSProjPolyconicAmerican>, "Polyconic_American"},
    {Make<TGIS_CSProjRobinson>, "Robinson"},
    {Make<TGIS_CSProjSwissObliqueMercator>, "Swiss Oblique Mercator"},
    {Make<TGIS_CSProjTransverseMercator>, "Transverse_Mercator"},
    {Make<TGIS_CSProjUniversalTransverseMercator>, "Universal_Transverse_Mercator"},
    {Make<TGIS_CSProjEquidistantTwoPoint>, "Equidistant_Two_Point"},
    {Make<TGIS_CSProjVanDerGritten_I>, "van_der_Gritten_I"},
    {Make<TGIS_CSProjVanDerGritten_II>, "van_der_Gritten_II"},
    {Make<TGIS_CSProjVanDerGritten_III>, "van_der_Gritten_III"},
    {Make<TGIS_CSProjVanDerGritten_IV>, "van_der_Gritten_IV"},
    {Make<TGIS_CSProjWagner_II>, "Wagner_II"},
    {Make<TGIS_CSProjWagner_III>, "Wagner_III"},
    {Make<TGIS_CSProjWagner_VII>, "Wagner_VII"},
    {Make<TGIS_CSProjWinkel_I>, "Winkel_I"},
    {Make<TGIS_CSProjWinkel_II>, "Winkel_II"},
    {Make<TGIS_CSProjObliqueCylindricalEqualAreaAzimuth>, "Oblique_Cylindrical_Equal_Area_Azimuth"},
    {Make<TGIS_CSProjObliqueCylindricalEqualAreaTwoPoint>, "Oblique_Cylindrical_Equal_Area_Area_Two_Point"},
    {Make<TGIS_CSProjOblatedEqualArea>, "Oblated_Equal_Area"},
    {Make<TGIS_CSProjKrovak>, "Krovak"},
    {Make<TGIS_CSProjBaconGlobular>, "Bacon_Globular"},
    {Make<TGIS_CSProjApianGlobular_I>, "Apian_Globular_I"},
    {Make<TGIS_CSProjOrteliusOval>, "Ortelius_Oval"},
    {Make<TGIS_CSProjBipolarConic>, "Bipolar_Conic"},
    {Make<TGIS_CSProjBoggsEumorphic>, "Boggs_Eumorphic"},
    {Make<TGIS_CSProjCollignon>, "Collignon"},
    {Make<TGIS_CSProjCrasterParabolic>, "Craster_Parabolic"},
    {Make<TGIS_CSProjFahey>, "Fahey"},
    {Make<TGIS_CSProjFoucautSinusoidal>, "Foucaut_Sinusoidal"},
    {Make<TGIS_CSProjGinsburg_VIII>, "Ginsburg_VIII"},
    {Make<TGIS_CSProjGallStereographic>, "Gall_Stereographic"},
    {Make<TGIS_CSProjLagrange>, "Lagrange"},
    {Make<TGIS_CSProjHammer>, "Hammer"},
    {Make<TGIS_CSProjHatano>, "Hatano"},
    {Make<TGIS_CSProjLaskowski>, "Laskowski"},
    {Make<TGIS_CSProjFlatPolarQuartic>, "Flat_Polar_Quaratic"},
    {Make<TGIS_CSProjFlatPolarParabolic>, "Flat_Polar_Parabolic"},
    {Make<TGIS_CSProjFlatPolarSine2>, "Flat_Polar_Sine_2"},
    {Make<TGIS_CSProjPutninsP2>, "Putnins_P2"},
    {Make<TGIS_CSProjPutninsP3>, "Putnins_P3"},
    {Make<TGIS_CSProjPutninsP3p>, "Putnins_P3p"},
    {Make<TGIS_CSProjPutninsP4p>, "Putnins_P4p"},
    {Make<TGIS_CSProjWerenskiold_I>, "Werenskiold_I"},
    {Make<TGIS_CSProjPutninsP5>, "Putnins_P5"},
    {Make<TGIS_CSProjPutninsP5p>, "Putnins_P5p"},
    {Make<TGIS_CSProjPutninsP6>, "Putnins_P6"},
    {Make<TGIS_CSProjPutninsP6p>, "Putnins_P6p"},
    {Make<TGIS_CSProjRectangularPolyconic>, "Rectangular Polyconoc"},
    {Make<TGIS_CSProjKavraisky_V>, "Kavraisky_V"},
    {Make<TGIS_CSProjQuarticAuthalic>, "Quartic_Authalic"},
    {Make<TGIS_CSProjFlatPolarSine1>, "Flat_Polar_Sine_1"},
    {Make<TGIS_CSProjFoucautPseudocylindrical>, "Foucaut_Pseudocylindrical"},
    {Make<TGIS_CSProjTransverseCentralCylindrical>, "Transverse_Central_Cylindrical"},
    {Make<TGIS_CSProjTransverseCylindricalEqualArea>, "Transverse_Cylindrical_Equal_Area"},
    {Make<TGIS_CSProjUrmaev_V>, "Urmaev_V"},
    {Make<TGIS_CSProjUrmaevFlatPolarSinusoidal>, "Urmaev_Flat_Polar_Sinusoidal"},
    {Make<TGIS_CSProjWagner_I>, "Wagner_I"},
    {Make<TGIS_CSProjNell>, "Nell"},
    {Make<TGIS_CSProjNellHammer>, "Nell_Hammer"},
    {Make<TGIS_CSProjNicolosiGlobular>, "Nicolosi_Globular"},
    {Make<TGIS_CSProjGoodeHomolosine>, "Goode_Homolosin"},
    {Make<TGIS_CSProjInternationalMapWorldPolyconic>, "IMWP"},
    {Make<TGIS_CSProjChamberlinTrimetric>, "Chamberlin_Trimetric"},
    {Make<TGIS_CSProjLabordeMadagaskar>, "Laborde_Madagaskar"},
    {Make<TGIS_CSProjLandsat>, "Landsat"},
    {Make<TGIS_CSProjMGRS>, "MRGS"},
    {Make<TGIS_CSProjF16GRS>, "F16GRS"},
    {Make<TGIS_CSProjGEOREF>, "GEOREF"},
};
// Catches an entry added or lost, which would shift the code of each entry after it. With 125
// entries the last one, GEOREF, gets 810125 and Landsat, three places before it, 810122. Two
// entries that have changed places pass unnoticed, although their codes are then swapped. The
// range quoted in the header has to follow this number.
static_assert(std::size(kEntries) == 125);

} // namespace

// Builds all instances at once, and the constructors do real work: those of the Landsat and Hotine
// classes, for example, already run their Prepare with the default parameters.
void TGIS_CSProjList::Init()
{
    // Without this a second Init would add every code again next to the instances already there.
    // After a rebuild the list holds new objects, so a pointer looked up earlier does not refer to
    // the current ones.
    Clear();
    // One below the first code, because the loop increments before it uses the value: Albers, at
    // the top of the table, gets 810001.
    int code = 810000;
    // The result is a temporary unique_ptr, so ownership passes straight into Add and nothing is
    // left to release here if a later constructor throws.
    for (const Entry& entry : kEntries)
        Add(entry.make(++code, entry.name));
}
