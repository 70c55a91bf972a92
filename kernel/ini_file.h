#pragma once
// The kernel's INI file: read whole into memory, answered from hashed maps,
// written back only by UpdateFile. Section names and keys are found without
// regard to case.
//
// On disk the file is in the system code page (CP1250), CR LF, no byte-order
// mark; a file that is valid UTF-8 (after a byte-order mark, or with
// characters beyond ASCII) is read as UTF-8. A save keeps the encoding the
// file was read in; text the code page cannot hold turns the file to UTF-8
// with a byte-order mark, so that nothing is lost.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/hash_lists.h"

class TGIS_IniFile {
public:
    // Loads the file when the name is not empty and the file exists; an
    // empty name gives an INI file that lives in memory only. A file that
    // exists but cannot be read raises std::system_error.
    explicit TGIS_IniFile(const std::string& fileName = {});
    virtual ~TGIS_IniFile();
    TGIS_IniFile(const TGIS_IniFile&) = delete;
    TGIS_IniFile& operator=(const TGIS_IniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const;
    virtual void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Both clear `strings` and give one "key=value" line per key of the
    // section, in the maps' walking order (not sorted).
    virtual void ReadSection(const std::string& section, std::vector<std::string>& strings) const;
    virtual void ReadSectionValues(const std::string& section, std::vector<std::string>& strings) const;
    // Appends the section names in order of creation.
    virtual void ReadSections(std::vector<std::string>& strings) const;
    virtual void EraseSection(const std::string& section);
    // Erases several sections at once, in time linear in the file.
    void EraseSections(const std::vector<std::string>& sections);
    bool SectionHasKeys(const std::string& section) const;
    virtual void DeleteKey(const std::string& section, const std::string& key);
    // Writes the whole text to the file name given at construction,
    // replacing the file safely. Raises std::system_error when it cannot.
    virtual void UpdateFile();

    void Clear();
    // Replaces the content by the parsed lines.
    void SetStrings(const std::vector<std::string>& lines);
    // The text of the whole file, one line per element.
    void GetStrings(std::vector<std::string>& strings) const;
    // Creates an empty section unless one of that name exists already.
    void AddSection(const std::string& name);

private:
    struct Section {
        std::string name; // as first written or read
        std::unique_ptr<TGIS_HashStringList> keys;
    };
    TGIS_HashStringList* FindSection(const std::string& name) const;
    // File bytes to text, deciding the encoding that the saves keep.
    std::string DecodeText(const std::string& bytes);
    // Gives the text's bytes to `append` in the encoding decided; false,
    // with the encoding turned to UTF-8 with a mark, when the text needs it
    // and must be written again.
    bool WriteText(const std::function<void(std::string_view)>& append);
    // The file's lines in the order they are written: sections in order of
    // creation, each one's keys sorted, an empty line after each.
    void ForEachLine(const std::function<void(const std::string&)>& sink) const;
    TGIS_HashStringList* FindSectionCached(const std::string& name) const;
    void DropCache() const;

    std::string fileName_;
    bool utf8_ = false; // else the system code page
    bool bom_ = false;
    // Upper-cased name -> Section::keys. A standard map, not the kernel's
    // hashed list: its 256 fixed buckets made a configuration of 100,000
    // sections walk chains of 400 names per lookup.
    std::unordered_map<std::string, TGIS_HashStringList*> sections_;
    std::vector<Section> ordered_; // creation order: the order of output
    // The last section ReadString found, under the name as it was passed.
    mutable std::string cacheName_;
    mutable TGIS_HashStringList* cacheKeys_ = nullptr;
};

// Splits a text into lines at CR LF, LF or CR.
std::vector<std::string> GisSplitLines(const std::string& text);
