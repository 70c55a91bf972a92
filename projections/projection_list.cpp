#include "projections/projection_list.h"

#include <algorithm>

#include "projections/projection_config.h"
#include "projections/projection_errors.h"
#include "projections/projection_services.h"
#include "projections/projection_transverse_mercator.h"
#include "projections/projection_utm.h"

namespace {

std::unique_ptr<TGIS_ProjectionList> gProjections;

auto FindKey(auto& items, const std::string& key)
{
    return std::lower_bound(items.begin(), items.end(), key,
                            [](const auto& entry, const std::string& k) { return entry.first < k; });
}

} // namespace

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
    if (!prototype)
        return nullptr;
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
    GisDatumsBuild();
    if (!gProjections) {
        auto list = std::make_unique<TGIS_ProjectionList>();
        // In the order of the registry; the other families join here.
        list->AddPrototype(std::make_unique<TGIS_ProjectionGeodetic>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionGeocentric>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionTransverseMercator>());
        list->AddPrototype(std::make_unique<TGIS_ProjectionUTM>());
        gProjections = std::move(list);
    }
    GisRegisterLegacyProjectionServices();
}

void FreeProjectionList()
{
    GisUnregisterLegacyProjectionServices();
    gProjections.reset();
}

TGIS_ProjectionList& ProjectionList()
{
    if (!gProjections)
        BuildProjectionList();
    return *gProjections;
}
