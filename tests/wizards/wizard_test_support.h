#pragma once
// What the wizard tests share: the route of pages a wizard takes, and map
// layers saved as the map manager saves them.
#include "model/report/report_layer.h"
#include "model/sources/map_manager_link.h"
#include "vector/layer_vector.h"
#include "wizards/wizard_base.h"

#include <string>
#include <vector>

namespace wizardtest {

// Appends the name of every page the wizard enters, in order.
inline void NagrywajTrase(TGF_Wizard& kreator, std::vector<std::string>& trasa)
{
    trasa.clear();
    for (int i = 0; i < kreator.LiczbaStron(); ++i) {
        TStronaKreatora* s = kreator.Strona(i);
        auto wejscie = s->Wejscie;
        s->Wejscie = [&trasa, s, wejscie] {
            trasa.push_back(s->objectName().toStdString());
            return wejscie ? wejscie() : true;
        };
    }
}

// Saves a map layer as the map manager does, for its lifetime.
class ZapisWarstw : public TManagerMapyModelu {
public:
    ZapisWarstw() { UstawManagerMapy(this); }
    ~ZapisWarstw() override { UstawManagerMapy(nullptr); }
    ZapisWarstw(const ZapisWarstw&) = delete;
    ZapisWarstw& operator=(const ZapisWarstw&) = delete;
    bool ZapiszWarstwe(TWarstwaCollectionItem* warstwa, bool) override
    {
        warstwa->PobierzWarstweGIS()->SaveData();
        return true;
    }
    void OdszyfrujBufor(TGIS_StreamAbstract*, int32_t, int32_t, void*) override {}
    void ZaszyfrujBufor(TGIS_StreamAbstract*, int32_t, int32_t, void*) override {}
};

} // namespace wizardtest
