/*
 * Checks the list of projections, CSProjList, entry by entry against a table written out by hand.
 * Each table row pairs a code with the class, name, family, parameter mask, flags and description
 * suffix expected under it. One test walks the table in code order and compares every field; the
 * other uses the same rows to look entries up by name and by code in turn. Both read the shared
 * catalogue entries through the pointers the list returns and change none of them, so neither test
 * depends on the other having run.
 */
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_grids.h"
#include "crs/crs_proj_azimuthal.h"
#include "crs/crs_proj_conic.h"
#include "crs/crs_proj_cylindrical.h"
#include "crs/crs_proj_globular.h"
#include "crs/crs_proj_landsat.h"
#include "crs/crs_proj_list.h"
#include "crs/crs_proj_oblique_mercator.h"
#include "crs/crs_proj_pseudocylindrical.h"
#include "crs/crs_proj_regional.h"
#include "crs/crs_proj_stereographic.h"
#include "crs/crs_proj_transverse_mercator.h"
#include "crs/crs_proj_two_point.h"
#include "crs/crs_proj_world.h"
#include "crs/crs_proj_world_other.h"
#include "crs_test_support.h"

namespace {

using CrsProjList = CrsCatalogueTest;

// Gives the mask of a single parameter. It is constexpr so that the sets below are compile-time
// constants, and the results are joined with |, which makes a set the union of its parameters
// whatever the order they are written in.
constexpr TGIS_CSProjParameterSet Bit(TGIS_CSProjParameter p) { return CSProjParameterBit(p); }
// These three are literal masks that nest: 0xF is 1 + 2 + 4 + 8, the bits 0 to 3; 0x1F adds bit 4
// and 0x3F adds bit 5. Unlike the sets built with Bit, they depend on the numeric order of the
// parameter enumeration. If its first six entries were renumbered, these would silently stand for
// other parameters while the named sets would follow along.
constexpr TGIS_CSProjParameterSet B03 = 0xF, B04 = 0x1F, B05 = 0x3F;
// For rows that take a meridian and false offsets but no latitude of origin, such as 810005. A row
// that also needs one standard parallel adds that bit by itself, as 810042 does, because B04 is a
// different set.
constexpr TGIS_CSProjParameterSet MER = Bit(csCentralMeridian) | Bit(csFalseEasting) | Bit(csFalseNorthing);
// Joined to a base set for the projections that accept a scale factor: 810031 expects B05 | SF.
// The test compares masks for equality, so leaving it off a row, or adding it where the class does
// not declare it, fails.
constexpr TGIS_CSProjParameterSet SF = Bit(csScaleFactor);
// The four coordinates of the two points that define a line or a pair of centres. They stand
// together because the rows using them, 810044, 810064 and 810075, need both points; what else
// each of them takes is added in the row.
constexpr TGIS_CSProjParameterSet PTS =
    Bit(csLongitudeOfPoint_1) | Bit(csLatitudeOfPoint_1) | Bit(csLongitudeOfPoint_2) | Bit(csLatitudeOfPoint_2);
// Centre and azimuth as one group, used by 810045, 810046 and 810077. Row 810074 takes the
// longitude of the centre and the azimuth without the latitude, so it spells its bits out instead
// of using this set.
constexpr TGIS_CSProjParameterSet CTR = Bit(csLongitudeOfCenter) | Bit(csLatitudeOfCenter) | Bit(csAzimuth);
// All three extra parameters at once, for 810076 and 810077. A projection that took only one or
// two of them would have to list its bits separately.
constexpr TGIS_CSProjParameterSet EXT = Bit(csExtraParameter_1) | Bit(csExtraParameter_2) | Bit(csExtraParameter_3);

// One expected entry. The table fills it by position with no field names, so the order of the
// fields is part of the table: swapping inverse and ellipsoidal here would still compile and would
// quietly exchange the two columns in all rows.
struct Row {
    // Rows must stand in ascending code order without gaps, since the first test derives the
    // expected code from the row's position.
    int code;
    // A type_index rather than a type_info, because type_info cannot be copied into a row, while
    // type_index can be stored and compared by value.
    std::type_index type;
    // Points to a string literal, so the row owns nothing. It serves twice: as the value expected
    // in Name and as the key handed to ByName.
    const char* name;
    // Compared as a plain number with the entry's Family; the rows use the values 0 to 5.
    int family;
    // The complete mask, not a minimum. Zero is a valid value and means that the class declares no
    // parameters, as in 810043 and 810123 to 810125.
    TGIS_CSProjParameterSet set;
    bool inverse;
    // In this table no row is ellipsoidal without also having an inverse; the reverse does not
    // hold, as 810011 has an inverse only.
    bool ellipsoidal;
    const char* suffix;
};

// Shortens the type column. A function-like macro with such a short name would rewrite any later
// T( in a template, so it is defined after the includes and removed again right behind the table.
#define T(c) std::type_index(typeid(c))
// The class headers as the Parts give them.
const Row kRows[] = {
    {810001, T(TGIS_CSProjAlbers), "Albers", 3, B05, true, true, "Equal Area"},
    {810002, T(TGIS_CSProjLambert), "Lambert", 3, B05, true, true, "Equal Area"},
    {810003, T(TGIS_CSProjAzimuthalEquidistant), "Azimuthal_Equidistance", 1, B03, true, true, "Equal Area"},
    {810004, T(TGIS_CSProjAiry), "Airy", 0, B03 | Bit(csAzimuth), false, false, ""},
    {810005, T(TGIS_CSProjAitof), "Aitof", 0, MER, false, false, ""},
    {810006, T(TGIS_CSProjWinkelTripel), "Winkel_Tripel", 0, B04, false, false, ""},
    {810007, T(TGIS_CSProjAugust), "August_Epicycloidal", 0, B03, false, false, ""},
    {810008, T(TGIS_CSProjBonne), "Bonne", 3, B04, true, true, ""},
    {810009, T(TGIS_CSProjWerner), "Werner", 3, B03, true, true, ""},
    {810010, T(TGIS_CSProjCassini), "Cassini", 4, B03, true, true, ""},
    {810011, T(TGIS_CSProjCentralCylindrical), "Central_Cylindrical", 4, B03, true, false, ""},
    {810012, T(TGIS_CSProjEqualAreaCylindrical), "Equal_Area_Cylindrical", 4, B04, true, true, ""},
    {810013, T(TGIS_CSProjBehrmann), "Behrmann", 4, B03, true, true, ""},
    {810014, T(TGIS_CSProjGallOrthographic), "Gall_Orthographic", 4, B03, true, true, ""},
    {810015, T(TGIS_CSProjEckert_I), "Eckert_I", 5, B03, true, false, ""},
    {810016, T(TGIS_CSProjEckert_II), "Eckert_II", 5, B03, true, false, ""},
    {810017, T(TGIS_CSProjEckert_III), "Eckert_III", 5, B03, true, false, ""},
    {810018, T(TGIS_CSProjPutnins_P1), "Putnins_P1", 5, B03, true, false, ""},
    {810019, T(TGIS_CSProjWagner_VI), "Wagner_VI", 5, B03, true, false, ""},
    {810020, T(TGIS_CSProjKavraisky_VII), "Kavraisky_VII", 5, B03, true, false, ""},
    {810021, T(TGIS_CSProjEckert_IV), "Eckert_IV", 5, B03, true, false, ""},
    {810022, T(TGIS_CSProjEckert_V), "Eckert_V", 5, B03, true, false, ""},
    {810023, T(TGIS_CSProjPlateCarree), "Plate_Carree", 4, B04, true, false, "Equidistant Cylindrical"},
    {810024, T(TGIS_CSProjEquidistantConic), "Equidistant_Conic", 3, B05, true, true, ""},
    {810025, T(TGIS_CSProjSinusoidal), "Sinusoidal", 5, B03, true, true, "(Sanson-Flamsteed)"},
    {810026, T(TGIS_CSProjEckert_VI), "Eckert_VI", 5, B03, true, false, ""},
    {810027, T(TGIS_CSProjFlatPolarSinusoidal), "Flat_Polar_Sinusoidals", 5, B03, true, false, "(McBryde-Thomas)"},
    {810028, T(TGIS_CSProjGnomic), "Gnomic", 1, B03, true, false, ""},
    {810029, T(TGIS_CSProjLambertAzimuthalEqualArea), "Azimuthal_Equal_Area", 1, B03, true, true, "(Lambert)"},
    {810030, T(TGIS_CSProjLarrivee), "Larrivee", 0, B03, false, false, ""},
    {810031, T(TGIS_CSProjLambertConformalConic), "Lambert_Conformal_Conic", 3, B05 | SF, true, true, ""},
    {810032, T(TGIS_CSProjLoximuthal), "Loximuthal", 5, B04, true, false, ""},
    {810033, T(TGIS_CSProjMercator), "Mercator", 4, B03, true, true, ""},
    {810034, T(TGIS_CSProjMillerCylindrical), "Miller_Cylindrical", 4, B03, true, false, ""},
    {810035, T(TGIS_CSProjMillerOblatedStereographic), "Miller_Oblated_Stereographic", 2, B03, true, false, ""},
    {810036, T(TGIS_CSProjLeeOblatedStereographic), "Lee_Oblated_Stereographic", 2, B03, true, false, ""},
    {810037, T(TGIS_CSProjGS48), "GS48", 2, B03, true, false, "(Modified Stererographics For 48 U.S.)"},
    {810038, T(TGIS_CSProjGS50), "GS50", 2, B03, true, false, "(Modified Stererographics For 50 U.S.)"},
    {810039, T(TGIS_CSProjModifiedStererographicsForAlaska), "Modified_Stererographics_For_Alaska", 2, B03, true, false,
     ""},
    {810040, T(TGIS_CSProjMollweide), "Mollweide", 5, B04, true, false, ""},
    {810041, T(TGIS_CSProjWagner_IV), "Wagner_IV", 5, B04, true, false, ""},
    {810042, T(TGIS_CSProjWagner_V), "Wagner_V", 5, MER | Bit(csStandardParallel_1), true, false, ""},
    {810043, T(TGIS_CSProjNewZealandMapGrid), "New_Zealand_Map_Grid", 0, 0, true, true, ""},
    {810044, T(TGIS_CSProjHotineObliqueMercatorTwoPoint), "Hotine_Oblique_Mercator_Two_Point", 4,
     Bit(csLatitudeOfOrigin) | Bit(csFalseEasting) | Bit(csFalseNorthing) | SF | PTS, true, true, ""},
    {810045, T(TGIS_CSProjHotineObliqueMercatorAzimuthCenter), "Hotine_Oblique_Mercator_Azimuth_Center", 4,
     MER | SF | CTR, true, true, ""},
    {810046, T(TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin), "Hotine_Oblique_Mercator_Azimuth_Natural_Origin",
     4, Bit(csFalseEasting) | Bit(csFalseNorthing) | SF | CTR, true, true, ""},
    {810047, T(TGIS_CSProjEuler), "Euler", 3, B05, true, false, ""},
    {810048, T(TGIS_CSProjTissot), "Tissot", 3, B05, true, false, ""},
    {810049, T(TGIS_CSProjMurdoch_I), "Murdoch_I", 3, B05, true, false, ""},
    {810050, T(TGIS_CSProjMurdoch_II), "Murdoch_II", 3, B05, true, false, ""},
    {810051, T(TGIS_CSProjMurdoch_III), "Murdoch_III", 3, B05, true, false, ""},
    {810052, T(TGIS_CSProjVitkovsky_I), "Vitkovsky I", 3, B05, true, false, ""},
    {810053, T(TGIS_CSProjPerspectiveConic), "Perspective_Conic", 3, B05, true, false, ""},
    {810054, T(TGIS_CSProjStereographic), "Stereographic", 1, B03 | SF, true, true, ""},
    {810055, T(TGIS_CSProjPolarStereographic), "Polar Stereographic", 1, B04 | SF, true, true, ""},
    {810056, T(TGIS_CSProjUniversalPolarStereographic), "Universal Polar Stereographic", 1, Bit(csLatitudeOfOrigin),
     true, true, "(UPS)"},
    {810057, T(TGIS_CSProjDoubleStereographic), "Double_Stereographic", 1, B03 | SF, true, true, "(Rousilhe)"},
    {810058, T(TGIS_CSProjOrthographic), "Orthographic", 1, B03, true, false, ""},
    {810059, T(TGIS_CSProjPolyconicAmerican), "Polyconic_American", 3, B03, true, true, ""},
    {810060, T(TGIS_CSProjRobinson), "Robinson", 4, B03, true, false, ""},
    {810061, T(TGIS_CSProjSwissObliqueMercator), "Swiss Oblique Mercator", 4, B03 | SF, true, true, ""},
    {810062, T(TGIS_CSProjTransverseMercator), "Transverse_Mercator", 4, B03 | SF, true, true, ""},
    {810063, T(TGIS_CSProjUniversalTransverseMercator), "Universal_Transverse_Mercator", 4, Bit(csZone), true, true,
     "(UTM)"},
    {810064, T(TGIS_CSProjEquidistantTwoPoint), "Equidistant_Two_Point", 0, B03 | PTS, true, false, ""},
    {810065, T(TGIS_CSProjVanDerGritten_I), "van_der_Gritten_I", 0, MER, true, false, ""},
    {810066, T(TGIS_CSProjVanDerGritten_II), "van_der_Gritten_II", 0, MER, false, false, ""},
    {810067, T(TGIS_CSProjVanDerGritten_III), "van_der_Gritten_III", 0, MER, false, false, ""},
    {810068, T(TGIS_CSProjVanDerGritten_IV), "van_der_Gritten_IV", 0, MER, false, false, ""},
    {810069, T(TGIS_CSProjWagner_II), "Wagner_II", 4, MER, true, false, ""},
    {810070, T(TGIS_CSProjWagner_III), "Wagner_III", 4, B04, true, false, ""},
    {810071, T(TGIS_CSProjWagner_VII), "Wagner_VII", 0, B03, false, false, ""},
    {810072, T(TGIS_CSProjWinkel_I), "Winkel_I", 4, B04, true, false, ""},
    {810073, T(TGIS_CSProjWinkel_II), "Winkel_II", 4, B04, false, false, ""},
    {810074, T(TGIS_CSProjObliqueCylindricalEqualAreaAzimuth), "Oblique_Cylindrical_Equal_Area_Azimuth", 4,
     Bit(csLatitudeOfOrigin) | Bit(csFalseEasting) | Bit(csFalseNorthing) | Bit(csLongitudeOfCenter) | Bit(csAzimuth),
     true, false, ""},
    {810075, T(TGIS_CSProjObliqueCylindricalEqualAreaTwoPoint), "Oblique_Cylindrical_Equal_Area_Area_Two_Point", 4,
     B03 | PTS, true, false, ""},
    {810076, T(TGIS_CSProjOblatedEqualArea), "Oblated_Equal_Area", 0, B03 | EXT, true, false, ""},
    {810077, T(TGIS_CSProjKrovak), "Krovak", 3,
     Bit(csCentralMeridian) | Bit(csPseudoStandardParallel_1) | SF | CTR | EXT, true, true, ""},
    {810078, T(TGIS_CSProjBaconGlobular), "Bacon_Globular", 0, B03, false, false, ""},
    {810079, T(TGIS_CSProjApianGlobular_I), "Apian_Globular_I", 0, B03, false, false, ""},
    {810080, T(TGIS_CSProjOrteliusOval), "Ortelius_Oval", 0, B03, false, false, ""},
    {810081, T(TGIS_CSProjBipolarConic), "Bipolar_Conic", 3, B03, true, false, "of Western Hemisphere"},
    {810082, T(TGIS_CSProjBoggsEumorphic), "Boggs_Eumorphic", 5, B03, false, false, ""},
    {810083, T(TGIS_CSProjCollignon), "Collignon", 5, B03, true, false, ""},
    {810084, T(TGIS_CSProjCrasterParabolic), "Craster_Parabolic", 5, B03, true, false, ""},
    {810085, T(TGIS_CSProjFahey), "Fahey", 5, B03, true, false, ""},
    {810086, T(TGIS_CSProjFoucautSinusoidal), "Foucaut_Sinusoidal", 5, B03, true, false, ""},
    {810087, T(TGIS_CSProjGinsburg_VIII), "Ginsburg_VIII", 5, B03, false, false, "(TsNIIGAiK)"},
    {810088, T(TGIS_CSProjGallStereographic), "Gall_Stereographic", 4, B03, true, false, ""},
    {810089, T(TGIS_CSProjLagrange), "Lagrange", 0, B03, false, false, ""},
    {810090, T(TGIS_CSProjHammer), "Hammer", 0, B03, false, false, "(Eckert-Greifendorff)"},
    {810091, T(TGIS_CSProjHatano), "Hatano", 5, B03, true, false, "Asymmetrical Equal Area"},
    {810092, T(TGIS_CSProjLaskowski), "Laskowski", 0, B03, false, false, ""},
    {810093, T(TGIS_CSProjFlatPolarQuartic), "Flat_Polar_Quaratic", 4, B03, true, false, "(McBryde-Thomas)"},
    {810094, T(TGIS_CSProjFlatPolarParabolic), "Flat_Polar_Parabolic", 4, B03, true, false, "(McBryde-Thomas)"},
    {810095, T(TGIS_CSProjFlatPolarSine2), "Flat_Polar_Sine_2", 4, B03, true, false, "(McBryde-Thomas)"},
    {810096, T(TGIS_CSProjPutninsP2), "Putnins_P2", 5, B03, true, false, ""},
    {810097, T(TGIS_CSProjPutninsP3), "Putnins_P3", 5, B03, true, false, ""},
    {810098, T(TGIS_CSProjPutninsP3p), "Putnins_P3p", 5, B03, true, false, ""},
    {810099, T(TGIS_CSProjPutninsP4p), "Putnins_P4p", 5, B03, true, false, ""},
    {810100, T(TGIS_CSProjWerenskiold_I), "Werenskiold_I", 5, B03, true, false, ""},
    {810101, T(TGIS_CSProjPutninsP5), "Putnins_P5", 5, B03, true, false, ""},
    {810102, T(TGIS_CSProjPutninsP5p), "Putnins_P5p", 5, B03, true, false, ""},
    {810103, T(TGIS_CSProjPutninsP6), "Putnins_P6", 5, B03, true, false, ""},
    {810104, T(TGIS_CSProjPutninsP6p), "Putnins_P6p", 5, B03, true, false, ""},
    {810105, T(TGIS_CSProjRectangularPolyconic), "Rectangular Polyconoc", 3, B04, false, false, ""},
    {810106, T(TGIS_CSProjKavraisky_V), "Kavraisky_V", 5, B03, true, false, ""},
    {810107, T(TGIS_CSProjQuarticAuthalic), "Quartic_Authalic", 5, B03, true, false, ""},
    {810108, T(TGIS_CSProjFlatPolarSine1), "Flat_Polar_Sine_1", 5, B03, true, false, "(McBryde-Thomas)"},
    {810109, T(TGIS_CSProjFoucautPseudocylindrical), "Foucaut_Pseudocylindrical", 5, B03, true, false, "(Prepetit)"},
    {810110, T(TGIS_CSProjTransverseCentralCylindrical), "Transverse_Central_Cylindrical", 4, B03, false, false, ""},
    {810111, T(TGIS_CSProjTransverseCylindricalEqualArea), "Transverse_Cylindrical_Equal_Area", 4, B03 | SF, true,
     false, ""},
    {810112, T(TGIS_CSProjUrmaev_V), "Urmaev_V", 5, B03, false, false, ""},
    {810113, T(TGIS_CSProjUrmaevFlatPolarSinusoidal), "Urmaev_Flat_Polar_Sinusoidal", 5, B03, true, false, ""},
    {810114, T(TGIS_CSProjWagner_I), "Wagner_I", 5, B03, true, false, ""},
    {810115, T(TGIS_CSProjNell), "Nell", 5, B03, true, false, ""},
    {810116, T(TGIS_CSProjNellHammer), "Nell_Hammer", 5, B03, true, false, ""},
    {810117, T(TGIS_CSProjNicolosiGlobular), "Nicolosi_Globular", 5, B03, false, false, ""},
    {810118, T(TGIS_CSProjGoodeHomolosine), "Goode_Homolosin", 5, B03, true, false,
     "(Fusion of Mollweide and Sinusoidal)"},
    {810119, T(TGIS_CSProjInternationalMapWorldPolyconic), "IMWP", 3, B03, true, true,
     "(International Map of the World Polyconic)"},
    {810120, T(TGIS_CSProjChamberlinTrimetric), "Chamberlin_Trimetric", 0, MER, false, false, ""},
    {810121, T(TGIS_CSProjLabordeMadagaskar), "Laborde_Madagaskar", 4, B03, true, false, ""},
    {810122, T(TGIS_CSProjLandsat), "Landsat", 4, MER, true, true, "Space Oblique Mercator"},
    {810123, T(TGIS_CSProjMGRS), "MRGS", 0, 0, true, true, ""},
    {810124, T(TGIS_CSProjF16GRS), "F16GRS", 0, 0, true, true, ""},
    {810125, T(TGIS_CSProjGEOREF), "GEOREF", 0, 0, true, true, ""},
};
#undef T

// The position in the table drives the check: the row gives the code, ByCode gives the entry, and
// the entry's fields are compared with the row. EXPECT is used for the fields so that one run
// reports every difference of an entry, ASSERT where going on would make no sense.
TEST_F(CrsProjList, EveryEntryHasItsClassNameAndHeader)
{
    // The loop visits table rows only, so an entry added to the list but not to the table would go
    // unnoticed without this count. A new projection needs a row and a new total here, on the next
    // line and in the set sizes at the end of Lookups.
    ASSERT_EQ(CSProjList->Count(), 125);
    ASSERT_EQ(std::size(kRows), 125u);
    int index = 0;
    for (const Row& row : kRows) {
        // Adds the code to each failure message of this round; otherwise a mismatch would show the
        // two values but not the row they belong to.
        SCOPED_TRACE(row.code);
        // Proves the codes consecutive: the third row sees index 2 and must hold 810003. The
        // increment inside the macro is sound because EXPECT_EQ evaluates each argument exactly
        // once.
        EXPECT_EQ(row.code, 810001 + index++);
        TGIS_CSProjAbstract* p = CSProjList->ByCode(row.code);
        // Stops the test on a missing entry, since the following lines dereference the pointer.
        ASSERT_NE(p, nullptr);
        // The pointer is dereferenced so that typeid reports the class of the object itself.
        // Applied to p it would report the pointer type, the same for every row.
        EXPECT_EQ(std::type_index(typeid(*p)), row.type);
        EXPECT_EQ(p->Code, row.code);
        EXPECT_EQ(p->Name, row.name);
        EXPECT_EQ(p->Family, row.family);
        EXPECT_EQ(p->ParameterSet, row.set);
        EXPECT_EQ(p->HasInverse, row.inverse);
        EXPECT_EQ(p->IsEllipsoidal, row.ellipsoidal);
        EXPECT_EQ(p->DescriptionSuffix, row.suffix);
        // Every projection starts out on WGS 84, and on the datum list's own entry: what is
        // compared is the pointer ByCode returns, so an equal copy would not pass.
        EXPECT_EQ(p->Datum(), CSDatumList->ByCode(6030));
    }
}

TEST_F(CrsProjList, Lookups)
{
    TGIS_CSProjAbstract* albers = CSProjList->ByCode(810001);
    ASSERT_NE(albers, nullptr);
    // The key differs from the table's "Albers" in case, so this pins that names are matched
    // regardless of case. The pointer obtained by code must still be valid and equal after the
    // lookup by name, so reordering the list may not replace its entries.
    EXPECT_EQ(CSProjList->ByName("albers"), albers);
    EXPECT_EQ(CSProjList->ByName("MRGS"), CSProjList->ByCode(810123));
    // This code and 810126 below lie directly outside the range 810001 to 810125. A search that
    // ran one past either end, or returned the nearest entry, would show here; an unknown code has
    // to give null.
    EXPECT_EQ(CSProjList->ByCode(810000), nullptr);
    EXPECT_EQ(CSProjList->ByCode(810126), nullptr);
    // Differs only in its last character from existing names such as Putnins_P6, so a match by
    // prefix or by nearest neighbour would wrongly find something.
    EXPECT_EQ(CSProjList->ByName("Putnins_P7"), nullptr);
    // The description is built from the name with underscores turned into spaces, then a space and
    // the suffix: Bipolar_Conic and "of Western Hemisphere" give the text expected here.
    EXPECT_EQ(CSProjList->ByCode(810081)->GetDescription(), "Bipolar Conic of Western Hemisphere");
    EXPECT_EQ(CSProjList->ByCode(810090)->GetDescription(), "Hammer (Eckert-Greifendorff)");
    // Here the description equals the name exactly, without even a trailing space.
    EXPECT_EQ(CSProjList->ByCode(810105)->GetDescription(), "Rectangular Polyconoc");
    // Alternating lookups re-sort the list and still find every entry.
    std::set<int> codes;
    // Holds folded names, so that spellings the fold treats as equal count as one.
    std::set<std::string> names;
    for (const Row& row : kRows) {
        TGIS_CSProjAbstract* byName = CSProjList->ByName(row.name);
        // Guards the dereferences below and prints the name itself, as this loop sets no trace.
        ASSERT_NE(byName, nullptr) << row.name;
        // Lookup by code directly follows lookup by name, so the key changes twice per row.
        // Fetching all names first and all codes afterwards would switch the order only once and
        // test far less.
        EXPECT_EQ(CSProjList->ByCode(row.code), byName);
        // Takes the code from the entry found, not from the row; inserting row.code would count
        // the table instead of the lookups.
        codes.insert(byName->Code);
        names.insert(CSFoldName(byName->Name));
    }
    // Sets drop duplicates, so 125 means that each name led to an entry of its own. If two names
    // found the same entry, the size would be 124.
    EXPECT_EQ(codes.size(), 125u);
    // No two names may fold to the same text, or a lookup by name could not tell their entries
    // apart.
    EXPECT_EQ(names.size(), 125u);
}

} // namespace
