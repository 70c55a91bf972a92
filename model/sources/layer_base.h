#pragma once
// What data sources and their fields need of the report layer that owns
// them: its name, its two kernel layers, its map file and the saving of its
// map edits. The report layer derives from this, so the data-source units
// need not know it.
#include <string>

class TGIS_LayerVector;

class TWarstwaAbstrakcyjna {
public:
    virtual ~TWarstwaAbstrakcyjna() = default;
    virtual const std::string& GetNazwa() const = 0;
    // The name of the report that holds the layer; empty for a layer
    // outside a report.
    virtual std::string NazwaRaportu() const { return {}; }
    // The main kernel layer as it is now: the layer may create new kernel
    // layers (when its kind changes), so callers look it up at each use.
    virtual TGIS_LayerVector* PobierzWarstweGIS() const = 0;
    // The navigator map's kernel layer over the same file; none when absent.
    virtual TGIS_LayerVector* PobierzWarstweNawigatora() const { return nullptr; }
    // The layer's map file as an absolute path; empty for a layer without one.
    virtual std::string PobierzSciezkeBezwzgledna() const { return {}; }
    // The folder that paths beginning "./" or "../" count from: the folder
    // of the layer's report; empty for a layer outside a report.
    virtual std::string FolderSciezekWzglednych() const { return {}; }
    // Writes the pending edits of the layer's map through the map manager,
    // asking first when `pytaj`; false when there is no map manager or the
    // edits were not saved.
    virtual bool ZapiszEdycjeMapy(bool /*pytaj*/) { return false; }
};
