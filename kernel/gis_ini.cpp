/*
 * Reads and writes typed values in a sectioned configuration held in memory by a TGIS_IniFile. The
 * constructor loads it and binds a layer, which counts the parameter sections and selects the
 * first; reads and writes then address whichever section SelectSection made current. Reading takes
 * raw text through ReadValue into a keyword converter, and writing ends in WriteValue, which
 * escapes the text and sets the modified flag. That flag decides whether Save touches the disk.
 * The section count is a snapshot: keys written to a new section do not raise it until
 * CountSections runs again.
 */
#include "kernel/gis_ini.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "kernel/bitmap.h"
#include "kernel/gis_paths.h"
#include "kernel/gis_units.h"
#include "kernel/ini_file.h"
#include "kernel/symbols.h"
#include "platform/errors.h"
#include "platform/path_compat.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLayerSection = "Orvemark Layer";
// Highest section index that GetLayerSection accepts; it also bounds the loops that walk the
// sections.
constexpr int kMaxSectionIndex = 999998;

} // namespace

TGIS_Ini::TGIS_Ini(TObject* layer, const std::string& path)
    : path_(path.empty() ? std::string() : GisPathAbsolute("", path))
{
    // Created in the body because file_ is declared before path_: in the initialiser list it would
    // be built from a path_ not yet constructed.
    file_ = std::make_unique<TGIS_IniFile>(path_);
    // GetLayerSection is virtual, but during construction the base version runs. A derived class
    // with other section names must call SetLayer again once it is constructed.
    SetLayer(layer);
}

// Defined here, where TGIS_IniFile is a complete type; the header merely declares it, and
// unique_ptr needs the full type to delete it.
TGIS_Ini::~TGIS_Ini() = default;

std::string TGIS_Ini::GetLayerSection(int layerNumber, int index) const
{
    GisAssert(layerNumber >= 0);
    GisAssert(index >= 0 && index <= kMaxSectionIndex);
    // With an empty name the section counts as having no keys, reads give "nil" and writes are
    // dropped.
    if (layerNumber >= 1000000)
        return {};
    std::string name = kLayerSection;
    // The layer number is attached directly and the index after a blank, which keeps them apart:
    // layer 2 is "Orvemark Layer2", index 2 of layer 0 is "Orvemark Layer 2", and layer 2 with
    // index 3 is "Orvemark Layer2 3".
    if (layerNumber > 0)
        name += std::to_string(layerNumber);
    if (index > 0)
        name += " " + std::to_string(index);
    return name;
}

void TGIS_Ini::SetLayer(TObject* layer)
{
    layer_ = layer;
    layerNumber_ = 0;
    // Must come before SelectSection, which compares its index with the count.
    CountSections();
    SelectSection(0);
}

bool TGIS_Ini::SectionHasKeys(const std::string& name) const { return !name.empty() && file_->SectionHasKeys(name); }

// Stops at the first section without keys: with sections 0, 1 and 3 present the count is 2.
int TGIS_Ini::CountSections()
{
    int count = 0;
    // The bound is tested first because GetLayerSection asserts on a larger index.
    while (count <= kMaxSectionIndex && SectionHasKeys(GetLayerSection(layerNumber_, count)))
        ++count;
    sectionCount_ = count;
    return count;
}

bool TGIS_Ini::SelectSection(int index)
{
    currentIndex_ = index;
    currentSection_ = GetLayerSection(layerNumber_, index);
    // False does not mean the selection failed: the section is current either way, and a write to
    // it can create it.
    return index < sectionCount_;
}

// Section 0 stays, and so does anything after a gap: of 1, 2 and 4, sections 1 and 2 go. The names
// are gathered first and erased in one call.
void TGIS_Ini::EraseExtraSections()
{
    std::vector<std::string> names;
    for (int i = 1; i <= kMaxSectionIndex; ++i) {
        std::string name = GetLayerSection(layerNumber_, i);
        if (!SectionHasKeys(name))
            break;
        names.push_back(std::move(name));
    }
    // With nothing to erase the modified flag is left alone, so this call gives Save no reason to
    // write.
    if (names.empty())
        return;
    file_->EraseSections(names);
    modified_ = true;
}

void TGIS_Ini::Reload()
{
    // Read whole before the contents are replaced: a file that can no
    // longer be read leaves the configuration as it was, and says so.
    auto reloaded = std::make_unique<TGIS_IniFile>(path_);
    // The old object dies here, so a reference obtained earlier from File() must not be used after
    // a reload.
    file_ = std::move(reloaded);
}

void TGIS_Ini::Save()
{
    if (!modified_ || path_.empty())
        return;
    // The backup is a courtesy: failing to make it must not stop the save.
    // It is made beside and renamed, so that one cut short (a full disk)
    // never takes the place of the previous backup. The old file itself
    // becomes the backup, by a second name: the save writes a new file and
    // renames it over the old name, never into the old file. Copying it
    // instead cost a large configuration's save a third of its time; a
    // copy remains for a folder that takes no links.
    const std::string backup = GisBackupFileName(path_);
    // The error_code overloads report failures here instead of throwing, which would end the save.
    std::error_code ec;
    if (fs::exists(path_, ec)) {
        const std::string partial = backup + ".~tmp";
        // A leftover from an interrupted save would make linkat fail, since it does not replace an
        // existing name.
        fs::remove(partial, ec);
        // linkat does not report through ec, so an error left from the removal would look like a
        // failed backup below.
        ec.clear();
        // AT_SYMLINK_FOLLOW links the file a symbolic link points to, not the link itself.
        if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, partial.c_str(), AT_SYMLINK_FOLLOW) != 0)
            fs::copy_file(path_, partial, ec);
        if (!ec)
            fs::rename(partial, backup, ec);
        // Reached with an error from either the copy or the rename; in both cases the partial file
        // is removed.
        if (ec)
            fs::remove(partial, ec);
    }
    file_->UpdateFile();
    // Cleared after the write, so an exception from UpdateFile leaves the changes marked as
    // unsaved.
    modified_ = false;
}

std::string TGIS_Ini::ReadValue(const std::string& key) const
{
    if (currentSection_.empty())
        return std::string(GIS_PARAM_NIL);
    return file_->ReadString(currentSection_, key, std::string(GIS_PARAM_NIL));
}

void TGIS_Ini::WriteValue(const std::string& key, const std::string& text)
{
    GisAssert(file_ != nullptr);
    if (currentSection_.empty())
        return;
    // The escaping happens here, so callers pass plain text.
    file_->WriteString(currentSection_, key, StringToParam(text));
    modified_ = true;
}

// A configuration without a file uses the current directory as the base for relative paths.
std::string TGIS_Ini::Folder() const { return path_.empty() ? GisGetCurrentDir() : PathFolder(path_); }

std::string TGIS_Ini::MakeRelativePath(const std::string& path) const
{
    if (!relativePaths_)
        return path;
    return GisPathRelative(Folder(), path);
}

// Old files carry a separator as any run of '\' and '/' (paths were escaped
// twice on writing and never unescaped on reading); every such run counts as
// one separator here.
std::string TGIS_Ini::ResolvePath(const std::string& raw) const
{
    // "nil" must reach the converter unchanged to select the default, and must not be taken for a
    // file name.
    if (raw == GIS_PARAM_NIL)
        return raw;
    try {
        const std::string resolved = GisPathAbsolute(Folder(), raw);
        // Anything from the first '?' on is left out of the existence test but kept in the result:
        // for "a.bmp?x" the file "a.bmp" is looked for.
        const std::string name = resolved.substr(0, resolved.find('?'));
        // Falling back to the raw text matters for symbols that are not files, because WriteSymbol
        // stores their bare names.
        if (name.empty() || !(GisFileExists(name) || GisDirectoryExists(name)))
            return raw;
        return resolved;
    } catch (const std::exception&) {
        return raw;
    }
}

bool TGIS_Ini::ReadBoolean(const std::string& key, bool defaultValue) const
{
    return ParamToBoolean(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteBoolean(const std::string& key, bool value) { WriteValue(key, BooleanToParam(value)); }

std::int32_t TGIS_Ini::ReadInteger(const std::string& key, std::int32_t defaultValue) const
{
    return ParamToInteger(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteInteger(const std::string& key, std::int32_t value) { WriteValue(key, IntegerToParam(value)); }

double TGIS_Ini::ReadFloat(const std::string& key, double defaultValue) const
{
    return ParamToFloat(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteFloat(const std::string& key, double value) { WriteValue(key, FloatToParam(value)); }

std::string TGIS_Ini::ReadString(const std::string& key, const std::string& defaultValue) const
{
    return ParamToString(ReadValue(key), defaultValue);
}

// Needs no converter of its own: WriteValue already applies StringToParam, and doing it here as
// well would escape the text twice.
void TGIS_Ini::WriteString(const std::string& key, const std::string& value) { WriteValue(key, value); }

TColor TGIS_Ini::ReadColor(const std::string& key, TColor defaultValue) const
{
    return ParamToColor(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteColor(const std::string& key, TColor value) { WriteValue(key, ColorToParam(value)); }

TPenStyle TGIS_Ini::ReadPenStyle(const std::string& key, TPenStyle defaultValue) const
{
    return ParamToPenStyle(ReadValue(key), defaultValue);
}

void TGIS_Ini::WritePenStyle(const std::string& key, TPenStyle value) { WriteValue(key, PenStyleToParam(value)); }

TBrushStyle TGIS_Ini::ReadPattern(const std::string& key, TBrushStyle defaultValue) const
{
    return ParamToPattern(ReadValue(key), defaultValue);
}

void TGIS_Ini::WritePattern(const std::string& key, TBrushStyle value) { WriteValue(key, PatternToParam(value)); }

TGIS_MarkerStyle TGIS_Ini::ReadMarkerStyle(const std::string& key, TGIS_MarkerStyle defaultValue) const
{
    return ParamToMarkerStyle(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteMarkerStyle(const std::string& key, TGIS_MarkerStyle value)
{
    WriteValue(key, MarkerStyleToParam(value));
}

TGIS_LabelAlignment TGIS_Ini::ReadLabelAlignment(const std::string& key, TGIS_LabelAlignment defaultValue) const
{
    return ParamToLabelAlignment(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteLabelAlignment(const std::string& key, TGIS_LabelAlignment value)
{
    WriteValue(key, LabelAlignmentToParam(value));
}

TGIS_LabelPositions TGIS_Ini::ReadLabelPosition(const std::string& key, TGIS_LabelPositions defaultValue) const
{
    return ParamToLabelPosition(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteLabelPosition(const std::string& key, TGIS_LabelPositions value)
{
    WriteValue(key, LabelPositionToParam(value));
}

TGIS_ChartStyle TGIS_Ini::ReadChartStyle(const std::string& key, TGIS_ChartStyle defaultValue) const
{
    return ParamToChartStyle(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteChartStyle(const std::string& key, TGIS_ChartStyle value)
{
    WriteValue(key, ChartStyleToParam(value));
}

TGIS_DormantMode TGIS_Ini::ReadDormantMode(const std::string& key, TGIS_DormantMode defaultValue) const
{
    return ParamToDormantMode(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteDormantMode(const std::string& key, TGIS_DormantMode value)
{
    WriteValue(key, DormantModeToParam(value));
}

TFontStyles TGIS_Ini::ReadFontStyle(const std::string& key, TFontStyles defaultValue) const
{
    return ParamToFontStyle(ReadValue(key), defaultValue);
}

void TGIS_Ini::WriteFontStyle(const std::string& key, TFontStyles value) { WriteValue(key, FontStyleToParam(value)); }

TGIS_Units& TGIS_Ini::ReadUnits(const std::string& key, TGIS_Units& units) const
{
    return ParamToUnits(ReadValue(key), units);
}

void TGIS_Ini::WriteUnits(const std::string& key, const TGIS_Units& units) { WriteValue(key, UnitsToParam(units)); }

std::unique_ptr<TGIS_Bitmap> TGIS_Ini::ReadBitmap(const std::string& key, const TGIS_Bitmap* defaultValue) const
{
    // Resolved before conversion, so the converter gets a full path when the file exists and the
    // stored text otherwise.
    return ParamToBitmap(ResolvePath(ReadValue(key)), defaultValue);
}

// Escaped once, by WriteValue: a second escape would leave four backslashes
// per separator that no reader undoes.
void TGIS_Ini::WriteBitmap(const std::string& key, const TGIS_Bitmap* bitmap)
{
    // A null bitmap stores an empty text, replacing whatever the key held before.
    WriteValue(key, bitmap == nullptr ? std::string() : MakeRelativePath(bitmap->FileName()));
}

std::shared_ptr<TGIS_SymbolAbstract> TGIS_Ini::ReadSymbol(const std::string& key,
                                                          std::shared_ptr<TGIS_SymbolAbstract> defaultValue) const
{
    return ParamToSymbol(ResolvePath(ReadValue(key)), std::move(defaultValue));
}

void TGIS_Ini::WriteSymbol(const std::string& key, const TGIS_SymbolAbstract* symbol)
{
    if (symbol == nullptr)
        WriteValue(key, std::string());
    else if (symbol->FileBased)
        WriteValue(key, MakeRelativePath(symbol->Name));
    else
        WriteValue(key, symbol->Name);
}

void TGIS_Ini::GetStrings(std::vector<std::string>& lines) const { file_->GetStrings(lines); }

void TGIS_Ini::SetStrings(const std::vector<std::string>& lines)
{
    file_->SetStrings(lines);
    // The whole text has been replaced, so the next Save must write it out.
    modified_ = true;
}
