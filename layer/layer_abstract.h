#pragma once
// The base of every map layer: identity, display switches, code pages, units
// and coordinate system, and the conversion between the layer's coordinates
// and the viewer's map coordinates.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "kernel/gis_units.h"
#include "kernel/params_converters.h"
#include "platform/object.h"

class TGIS_Ini;
class TGIS_LayerAbstract;
class TGIS_ParamsList;
class TGIS_ParamsSection;
class TGIS_PaintContext;
class TGIS_ProjectionAbstract;

// What a layer needs of the viewer it belongs to. The viewer implements it;
// the layer only refers to it.
class TGIS_ViewerLink {
public:
    virtual ~TGIS_ViewerLink() = default;
    virtual TGIS_ProjectionAbstract* GetProjection() const = 0;
    virtual const TGIS_Units& GetUnits() const = 0;
    virtual double GetRotationAngle() const = 0;
    // Forward and inverse rotation of map coordinates by the viewer's angle.
    virtual TGIS_Point RotatePoint(const TGIS_Point& point) const = 0;
    virtual TGIS_Point UnrotatePoint(const TGIS_Point& point) const = 0;
    virtual void RecalcExtent() = 0;
    virtual TGIS_LayerAbstract* FindLayer(const std::string& name) const = 0;
    virtual void RemoveLayer(TGIS_LayerAbstract* layer) = 0;
    virtual int GetCodePage() const = 0;
    virtual int GetOutCodePage() const = 0;
    virtual bool HourglassShake() = 0;
    // The busy protocol of long operations: one BusyPrepare, BusyShake with
    // growing positions until abort turns true, and BusyRelease in every case.
    // IsBusy tells whether a phase is open; progress is only reported then.
    virtual void BusyPrepare(TObject* sender, const std::string& text) = 0;
    virtual void BusyShake(TObject* sender, int pos, int end, bool& abort) = 0;
    virtual void BusyRelease(TObject* sender) = 0;
    virtual bool IsBusy() const = 0;
    // What the choice of parameter sections by scale and zoom reads: the map
    // scale, the zoom in pixels per map unit and the same zoom in twips.
    virtual double GetScale() const = 0;
    virtual double GetZoom() const = 0;
    virtual double GetZoomInTwips() const = 0;
    // Whether the viewer wants its layers to keep an R-tree.
    virtual bool UseRTree() const = 0;
    // Asks for the map area (viewer coordinates) to be painted again; full
    // also drops the cached picture, for data that changed under it.
    virtual void InvalidateExtent(const TGIS_Extent& extent, bool full) = 0;
    // What drawing code reads of the painting viewer; nil for a stand-in.
    virtual TGIS_PaintContext* GetPaintContext() { return nullptr; }
};

// One busy phase of a long operation on a viewer: prepared at construction,
// released when it goes (also when an exception passes). Without a viewer
// nothing is reported and nothing aborts.
class TGIS_BusyPhase {
public:
    TGIS_BusyPhase(TObject* sender, TGIS_ViewerLink* viewer, const std::string& text);
    ~TGIS_BusyPhase();
    TGIS_BusyPhase(const TGIS_BusyPhase&) = delete;
    TGIS_BusyPhase& operator=(const TGIS_BusyPhase&) = delete;

    bool Reporting() const { return viewer_ != nullptr; }
    // Reports the position; true when the user asked to abort.
    bool Shake(int pos, int end);

private:
    TObject* sender_;
    TGIS_ViewerLink* viewer_;
};

class TGIS_LayerAbstract : public TObject {
public:
    TGIS_LayerAbstract();
    ~TGIS_LayerAbstract() override;
    TGIS_LayerAbstract(const TGIS_LayerAbstract&) = delete;
    TGIS_LayerAbstract& operator=(const TGIS_LayerAbstract&) = delete;

    TGIS_ViewerLink* Viewer = nullptr;
    std::string Path;
    std::string Caption;
    bool ConfigReadOnly = true;
    std::string Comments;
    TGIS_Extent ProjectedExtent{0, 0, 0, 0};
    TGIS_Units Units;
    bool Active = true;
    bool LabelsOnTop = true;
    bool HideFromLegend = false;
    bool UseConfig = true;
    bool IncrementalPaint = false;
    bool CachedPaint = true;
    TGIS_DormantMode DormantMode = gisDormantStandard;
    bool IsLocked = false;
    bool IsOpened = false;
    int CodePage = 0;
    // The code page the layer's table declares in its header (0: it
    // declares none); it stands where neither the configuration nor the
    // program set CodePage.
    int DataCodePage = 0;
    // The code page a side file of the layer's data names (".cpg"). It
    // stands above CodePage: the file says what its bytes are, and reading
    // them in another page garbles every letter outside ASCII.
    int FileCodePage = 0;
    std::string ConfigPath;
    std::string DriverInfo;
    double DataAge = 0;
    std::uint32_t Capabilities = 0; // bit 0: the data lives in files
    TGIS_Extent Extent = GisEmptyExtent();
    bool DataModified = false;
    // The currently selected parameter section; the list writes it on every
    // selection.
    TGIS_ParamsSection* Params = nullptr;
    // The sections PrepareParams chose for the running paint (not owned).
    std::vector<TGIS_ParamsSection*> PreparedParams;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Transparency() const { return transparency_; }
    void SetTransparency(int value);
    int Addition() const { return addition_; }
    void SetAddition(int value);
    int OutCodePage() const { return outCodePage_; }
    int OutCharset() const { return outCharset_; }
    void SetOutCodePage(int value);
    int GetCodePage() const;
    int GetOutCodePage() const;

    TGIS_ProjectionAbstract* Projection() const { return projection_.get(); }
    // Keeps a copy; nil drops the layer's coordinate system.
    void SetProjection(const TGIS_ProjectionAbstract* projection);

    // The viewer's painter draws a layer with these (shapes first, then charts
    // and labels, where and when the viewer decides); kinds that draw
    // override them.
    virtual void Paint() {}
    virtual void PaintLabels() {}
    virtual void PaintCharts() {}

    virtual void SetExtent(const TGIS_Extent& extent);
    virtual void Setup();
    virtual void AfterSetup() {}
    virtual void RevertAll() {}
    virtual void SaveData() {}
    virtual void SaveAll();
    virtual bool IsModified() const;
    virtual void RecalcExtent() {}
    virtual void RecalcProjectedExtent();
    virtual void Lock();
    virtual void Unlock();
    virtual void Dormant() {}

    // --- configuration and parameter sections
    virtual void ReadProjectionConfig(TGIS_Ini& config);
    virtual void ReadConfig(TGIS_Ini& config);
    virtual void WriteConfig(TGIS_Ini& config);
    virtual void ApplyConfig();
    virtual void ReloadConfig();
    virtual void SaveConfig();
    // (Re)binds the configuration file: `path` + ".ini", or a configuration
    // in memory for an empty path.
    void OpenConfig(const std::string& path);
    TGIS_Ini* Config() const { return config_.get(); }
    TGIS_ParamsList* ParamsList() const { return paramsList_.get(); }
    // The current section at layer level (its shape link cleared).
    TGIS_ParamsSection* GetParams();
    // Chooses the sections of `style` that apply at the viewer's scale or
    // zoom; without a viewer nothing changes.
    void PrepareParams(const std::string& style);
    // Selects prepared section `index`; with `moveToEnd` it is also moved to
    // the end of the prepared list, so that it is tried first next time.
    void SelectPreparedParams(int index, bool moveToEnd);

    void Open();
    bool HourglassShake();

    // The map extent a descendant must draw now: the paint rectangle with a
    // margin, in map coordinates. Empty outside a viewer.
    TGIS_Extent GetDrawExtent() const;
    // The layer is drawn over the cached map as the viewer's last layer.
    bool IsTopmostUncached() const;
    // Position counted from the top of the viewer's list (0 for the last
    // layer); -1 outside a viewer.
    int GetIndexFromTop() const;

    // Layer coordinates to the viewer's map coordinates and back. A
    // projection error never escapes: the point passes unchanged.
    TGIS_Point ProjectPoint(const TGIS_Point& point) const;
    TGIS_Point UnprojectPoint(const TGIS_Point& point) const;
    TGIS_Extent ProjectExtent(const TGIS_Extent& extent) const;
    TGIS_Extent UnprojectExtent(const TGIS_Extent& extent) const;
    // Whether ProjectPoint changes anything at all; cheap for a layer
    // outside a viewer, which shapes ask for every point they read.
    bool NeedsTransform() const { return Viewer && ViewerNeedsTransform(); }

protected:
    // The last step of Open: a vector layer brings its R-tree into line with
    // its R-tree flag.
    virtual void AfterOpen() {}

private:
    bool ViewerNeedsTransform() const;

    std::string name_;
    int transparency_ = 100;
    int addition_ = 0;
    int outCodePage_ = 0;
    int outCharset_ = 0;
    std::unique_ptr<TGIS_ProjectionAbstract> projection_;
    std::unique_ptr<TGIS_ParamsList> paramsList_;
    std::unique_ptr<TGIS_Ini> config_;
};
