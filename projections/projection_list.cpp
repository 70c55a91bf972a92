/*
 * Keeps one prototype per projection code in a vector sorted by upper-cased code, and finds them
 * by binary search. A load reads the code from a configuration, looks up the prototype and lets it
 * read its own parameters; a save hands the work to the projection itself. The global registry is
 * built once, after the datum lists, and lives until FreeProjectionList.
 */
#include "projections/projection_list.h"

#include <algorithm>

#include "projections/projection_azimuthal.h"
#include "projections/projection_config.h"
#include "projections/projection_conic.h"
#include "projections/projection_cylindrical.h"
#include "projections/projection_errors.h"
#include "projections/projection_oblique.h"
#include "projections/projection_services.h"
#include "projections/projection_transverse_mercator.h"
#include "projections/projection_utm.h"
#include "projections/projection_world.h"

namespace {

// Null until BuildProjectionList has finished and again after FreeProjectionList; pointers to
// prototypes die with it.
std::unique_ptr<TGIS_ProjectionList> gProjections;

// Binary search, so items must stay sorted by key. It gives the first entry not less than the key,
// which may be the end or a different code: callers have to test for both.
auto FindKey(auto& items, const std::string& key)
{
    return std::lower_bound(items.begin(), items.end(), key,
                            [](const auto& entry, const std::string& k) { return entry.first < k; });
}

} // namespace

// A null projection is ignored. Replacing a prototype leaves earlier pointers to the old one
// dangling, while inserting one moves only the owning pointers and keeps the others valid.
void TGIS_ProjectionList::AddPrototype(std::unique_ptr<TGIS_ProjectionAbstract> projection)
{
    if (!projection)
        return;
    const std::string key = GisProjectionKey(projection->GetCode());
    auto it = FindKey(items_, key);
    if (it != items_.end() && it->first == key)
        it->second = std::move(projection);
    else
        items_.insert(it, {key, std::move(projection)});
}

TGIS_ProjectionAbstract* TGIS_ProjectionList::FindByCode(const std::string& code) const
{
    const std::string key = GisProjectionKey(code);
    auto it = FindKey(items_, key);
    if (it == items_.end() || it->first != key)
        return nullptr;
    return it->second.get();
}

// Positions follow the sorted codes and not the order of registration: CAS is added after MER but
// comes before it. A position out of range gives null.
TGIS_ProjectionAbstract* TGIS_ProjectionList::Items(int position) const
{
    if (position < 0 || position >= Count())
        return nullptr;
    return items_[static_cast<size_t>(position)].second.get();
}

TGIS_ProjectionAbstract* TGIS_ProjectionList::LoadFromIni(TGIS_ProjectionConfig& config)
{
    const std::string code = config.ReadString("Projection.Code", "");
    if (code.empty())
        return nullptr;
    TGIS_ProjectionAbstract* prototype = FindByCode(code);
    // With every legacy code registered, an unknown one is a damaged or
    // foreign configuration: read without a projection, the layer would be
    // drawn in the wrong place without a word.
    if (!prototype)
        GisProjectionRaise(GIS_RS_ERR_BADPARAM, "Projection.Code=" + code, 0);
    // The shared prototype itself is changed, so the next load of the same code overwrites these
    // parameters; a caller that wants to keep them must copy first.
    prototype->ReadConfig(config);
    return prototype;
}

void TGIS_ProjectionList::SaveToIni(TGIS_ProjectionConfig& config, const TGIS_ProjectionAbstract* projection) const
{
    if (!projection) {
        config.WriteString("Projection.Code", "");
        return;
    }
    projection->WriteConfig(config);
}

void BuildProjectionList()
{
    // Datums come first because a projection's constructor may look one up, as TGIS_ProjectionNZMG
    // does with "GEO".
    GisDatumsBuild();
    if (!gProjections) {
        // Filled as a local and moved into the global at the end, so a constructor that raises
        // leaves no half-built registry behind.
        auto list = std::make_unique<TGIS_ProjectionList>();
        // In the order of the registry.
        list->AddPrototype(std::make_unique<TGIS_ProjectionGeodetic>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionGeocentric>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionAlbers>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionMercator>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionRobinson>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionBonne>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionCassini>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionCEA>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionTCEA>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionEQC>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionMillerCyl>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionMollweide>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionEckert4>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionEckert6>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionWagner4>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionWagner7>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionGrinten>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionLambert>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionOrthographic>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionPolarStereographic>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionPolyconic>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionSinusoid>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionTransverseMercator>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionUTM>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionHotine>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionHotine2>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionNZMG>());
        gProjections = std::move(list);
    }
    // Outside the test, so the services are registered on each call, even when the registry
    // already exists.
    GisRegisterLegacyProjectionServices();
}

void FreeProjectionList()
{
    // Unregistered before the prototypes are freed, so the kernel cannot reach them through the
    // services afterwards.
    GisUnregisterLegacyProjectionServices();
    gProjections.reset();
}

TGIS_ProjectionList& ProjectionList()
{
    // A call after FreeProjectionList builds a new registry.
    if (!gProjections)
        BuildProjectionList();
    return *gProjections;
}
