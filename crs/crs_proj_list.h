#pragma once
// The catalogue of map projections: one ready-made instance of every
// concrete projection class under the codes 810001 to 810125. The global
// list exists between BuildCrsCatalogue and FreeCrsCatalogue.
#include <memory>
#include <string_view>

#include "crs/crs_proj_abstract.h"
#include "crs/cs_abstract.h"

class TGIS_CSProjList : public TGIS_CSAbstractList {
public:
    TGIS_CSProjList() { Init(); }
    void Init() override;
    void Add(std::unique_ptr<TGIS_CSProjAbstract> projection) { TGIS_CSAbstractList::Add(std::move(projection)); }
    using TGIS_CSAbstractList::Add;
    TGIS_CSProjAbstract* ByCode(int code) { return static_cast<TGIS_CSProjAbstract*>(FindByCode(code)); }
    TGIS_CSProjAbstract* ByName(std::string_view name) { return static_cast<TGIS_CSProjAbstract*>(FindByName(name)); }
};

extern std::unique_ptr<TGIS_CSProjList> CSProjList;
