#pragma once
// The typed reader and writer of layer configuration files.
//
// A layer's file (its path with ".ini" appended) holds the section
// "Orvemark Layer" with the layer's own keys and its parameter section 0,
// and the sections "Orvemark Layer 1", "Orvemark Layer 2", ... with the
// further parameter sections. Reads and writes address the current section;
// every value goes through the keyword converters, and a missing key reads
// as "nil", which makes each reader return the caller's default.
//
// Paths of pictures and symbols are stored relative to the file's folder,
// written with '/'. Files written by the Windows program may carry any run
// of '\' and '/' (also the doubled escapes of old versions) where the path
// has one separator; reading accepts all of them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/params_converters.h"

class TGIS_IniFile;
class TObject;

class TGIS_Ini {
public:
    // `path` may be empty: the configuration then lives in memory only. An
    // existing file is read at once.
    TGIS_Ini(TObject* layer, const std::string& path);
    virtual ~TGIS_Ini();
    TGIS_Ini(const TGIS_Ini&) = delete;
    TGIS_Ini& operator=(const TGIS_Ini&) = delete;

    // "Orvemark Layer", then the layer number when above 0, then a blank and
    // the section index when above 0. Layer numbers from 1000000 on give an
    // empty name.
    virtual std::string GetLayerSection(int layerNumber, int index) const;

    // Binds the layer: layer number 0, sections counted, section 0 selected.
    void SetLayer(TObject* layer);
    TObject* Layer() const { return layer_; }

    // The consecutive sections 0, 1, 2, ... that exist with at least one key.
    int CountSections();
    int SectionCount() const { return sectionCount_; }
    // Makes section `index` current (also beyond the count, so that it can
    // be written); true when it lies below the section count.
    bool SelectSection(int index);
    int CurrentIndex() const { return currentIndex_; }
    const std::string& CurrentSection() const { return currentSection_; }
    // Erases the consecutive sections from index 1 on.
    void EraseExtraSections();

    // Reads the file again; unsaved writes are lost.
    void Reload();
    // When modified and the configuration has a file: the previous file goes
    // to the backup name (a.ini -> a.~ini) and the new text replaces it.
    void Save();

    bool Modified() const { return modified_; }
    const std::string& Path() const { return path_; }
    TGIS_IniFile& File() { return *file_; }

    bool RelativePaths() const { return relativePaths_; }
    void SetRelativePaths(bool relative) { relativePaths_ = relative; }

    // The raw (escaped) text of the key in the current section, or "nil".
    std::string ReadValue(const std::string& key) const;
    // Escapes the text and stores it in the current section; nothing when no
    // section is current.
    void WriteValue(const std::string& key, const std::string& text);

    // A path as it is stored: relative to the file's folder when it lies
    // under it, with '/' as separator.
    std::string MakeRelativePath(const std::string& path) const;
    // The stored text as the path of an existing file or folder, read against
    // the file's folder; the raw text itself when no such file exists.
    std::string ResolvePath(const std::string& raw) const;

    bool ReadBoolean(const std::string& key, bool defaultValue) const;
    void WriteBoolean(const std::string& key, bool value);
    std::int32_t ReadInteger(const std::string& key, std::int32_t defaultValue) const;
    void WriteInteger(const std::string& key, std::int32_t value);
    double ReadFloat(const std::string& key, double defaultValue) const;
    void WriteFloat(const std::string& key, double value);
    std::string ReadString(const std::string& key, const std::string& defaultValue) const;
    void WriteString(const std::string& key, const std::string& value);
    TColor ReadColor(const std::string& key, TColor defaultValue) const;
    void WriteColor(const std::string& key, TColor value);
    TPenStyle ReadPenStyle(const std::string& key, TPenStyle defaultValue) const;
    void WritePenStyle(const std::string& key, TPenStyle value);
    TBrushStyle ReadPattern(const std::string& key, TBrushStyle defaultValue) const;
    void WritePattern(const std::string& key, TBrushStyle value);
    TGIS_MarkerStyle ReadMarkerStyle(const std::string& key, TGIS_MarkerStyle defaultValue) const;
    void WriteMarkerStyle(const std::string& key, TGIS_MarkerStyle value);
    TGIS_LabelAlignment ReadLabelAlignment(const std::string& key, TGIS_LabelAlignment defaultValue) const;
    void WriteLabelAlignment(const std::string& key, TGIS_LabelAlignment value);
    TGIS_LabelPositions ReadLabelPosition(const std::string& key, TGIS_LabelPositions defaultValue) const;
    void WriteLabelPosition(const std::string& key, TGIS_LabelPositions value);
    TGIS_ChartStyle ReadChartStyle(const std::string& key, TGIS_ChartStyle defaultValue) const;
    void WriteChartStyle(const std::string& key, TGIS_ChartStyle value);
    TGIS_DormantMode ReadDormantMode(const std::string& key, TGIS_DormantMode defaultValue) const;
    void WriteDormantMode(const std::string& key, TGIS_DormantMode value);
    TFontStyles ReadFontStyle(const std::string& key, TFontStyles defaultValue) const;
    void WriteFontStyle(const std::string& key, TFontStyles value);
    TGIS_Units& ReadUnits(const std::string& key, TGIS_Units& units) const;
    void WriteUnits(const std::string& key, const TGIS_Units& units);
    // The caller owns the bitmap returned.
    std::unique_ptr<TGIS_Bitmap> ReadBitmap(const std::string& key, const TGIS_Bitmap* defaultValue) const;
    void WriteBitmap(const std::string& key, const TGIS_Bitmap* bitmap);
    std::shared_ptr<TGIS_SymbolAbstract> ReadSymbol(const std::string& key,
                                                    std::shared_ptr<TGIS_SymbolAbstract> defaultValue) const;
    void WriteSymbol(const std::string& key, const TGIS_SymbolAbstract* symbol);

    // The text of the whole configuration, one line per element, and its
    // replacement by such lines (configurations exchanged as text).
    void GetStrings(std::vector<std::string>& lines) const;
    void SetStrings(const std::vector<std::string>& lines);

private:
    bool SectionHasKeys(const std::string& name) const;
    std::string Folder() const;

    std::unique_ptr<TGIS_IniFile> file_;
    TObject* layer_ = nullptr;
    std::string path_;
    std::string currentSection_;
    int currentIndex_ = 0;
    int layerNumber_ = 0;
    int sectionCount_ = 0;
    bool modified_ = false;
    bool relativePaths_ = true;
};
