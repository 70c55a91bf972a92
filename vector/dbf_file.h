#pragma once
// The attribute table (".dbf", dBASE III) of a shapefile layer. The table
// keeps no field list of its own: it reads its descriptors into the owning
// layer's fields and writes descriptors from them. Record n belongs to the
// shape with uid n.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"
#include "vector/buffered_file_stream.h"

class TGIS_FieldInfo;
class TGIS_LayerVector;
class TGIS_Shape;

class TGIS_FileDBF : public TGIS_BufferedFileStream {
public:
    static constexpr int HeaderLength = 32;
    static constexpr int DescriptorLength = 32;

    // createNew false: opens the table and reads its header and fields into
    // `layer`. createNew true: creates the file; the caller writes the
    // header, the fields and the records, then the header again.
    TGIS_FileDBF(const std::string& path, bool createNew, TGIS_ReadWriteEvent onRead, TGIS_ReadWriteEvent onWrite,
                 TGIS_LayerVector* layer);
    // A created table gets its end-of-file mark here.
    ~TGIS_FileDBF() override;

    // The owning layer starts with no fields of its own when a table is read.
    void ReadHeader();
    void WriteHeader();
    void ReadFields();
    void WriteFields();

    // Record numbers count from 1. With a name the field is looked up by its
    // name in the file (any case), else `index` is used. Records or fields
    // out of range give an unassigned value. A record the file is too short
    // to hold raises "0034" naming the file.
    void GetValue(std::int32_t record, const std::string& name, int index, Variant& value);
    // The same by index, bypassing the cache, for a caller that reads each
    // value of a record once: a failure gives an unassigned value.
    void ReadValueOrNone(std::int32_t record, int index, Variant& value);
    // The deletion flag of record `record` as the file holds it ('*' for a
    // row other programs take as deleted); a space for a record it does
    // not hold. Reading ignores it; a save keeps it with its row.
    char DeletionFlag(std::int32_t record);
    // Appends a record of the shape's values, with the deletion flag given.
    void AppendRecord(TGIS_Shape* shape, char deletionFlag = ' ');
    // The same for an edited shape of `source`'s record `record`: a column
    // whose value is still the one that record holds is copied as it stands,
    // so that a save rewrites only what was changed. Without the same
    // layout (SameRecordLayout) it is AppendRecord.
    void AppendRecordKeeping(TGIS_Shape* shape, TGIS_FileDBF& source, std::int32_t record, char deletionFlag);
    // Appends the values of `source`'s record `record` that no shape stands
    // for (a null record), as a shape of it would give them, with the
    // deletion flag given.
    void AppendRecordOf(TGIS_LayerVector& source, std::int32_t record, char deletionFlag = ' ');

    // Whether a record of `source` reads back here as the same values when
    // its bytes are copied: the same columns, holding the fields of the same
    // names, in the same order, types and widths, and the same code page.
    // Only then may AppendRecordsFrom stand in for AppendRecord.
    bool SameRecordLayout(const TGIS_FileDBF& source) const;
    // Whether record `record` is in the table and whole in the file.
    bool HoldsRecord(std::int32_t record) const;
    // How many records, from the first on, are in the table and whole in
    // the file.
    std::int32_t HeldRecordCount() const;
    // Appends `count` consecutive records of `source` from `first` on as
    // they stand, deletion flags included. Raises "0031" when the source
    // does not hold them all.
    void AppendRecordsFrom(TGIS_FileDBF& source, std::int32_t first, std::int32_t count);
    // Writes the end-of-file mark of a created table now, so that a failure
    // reaches the caller instead of being lost in the destructor.
    void WriteEndMark();

    // The header's language byte, which names the table's code page.
    std::uint8_t LanguageByte() const { return header_[LanguageOffset]; }
    // For a created table, before WriteHeader: the table it replaces says
    // the same of its text.
    void SetLanguageByte(std::uint8_t value) { header_[LanguageOffset] = value; }
    // The code page a language byte names, or 0 when it names none.
    static int CodePageOfLanguage(std::uint8_t language);
    // The language byte other writers give a table in the code page, or 0
    // for a page that has none (UTF-8 among them).
    static std::uint8_t LanguageOfCodePage(int codePage);

    std::int32_t RecordCount() const;
    int HeaderSize() const;
    int RecordSize() const;

private:
    void SetRecordCount(std::int32_t count);
    Variant ReadValue(int index, std::int32_t record);
    std::string_view RecordBytes(std::int32_t record);
    // Appends one record of the value `valueOf` gives for each stored field.
    template <class ValueOf>
    void AppendValues(char deletionFlag, ValueOf&& valueOf);
    std::string FormatField(const Variant& value, const TGIS_FieldInfo& field, std::int32_t record);

    // One column of the file; Field is the layer's field it holds, or -1.
    struct Column {
        int Field;
        char Type;
        int Width;
        int Decimals;
    };

    static constexpr int LanguageOffset = 29;

    TGIS_LayerVector* layer_; // not owned
    std::vector<Column> columns_;
    bool writeMode_;
    bool markWritten_ = false;
    std::array<std::uint8_t, HeaderLength> header_{};
    std::int32_t cachedRecord_ = -1;
    std::vector<Variant> cache_;
    std::vector<std::int64_t> offsets_{0};
    std::string readBuffer_;
    // The bytes of record bytesRecord_ as read (fewer at a file cut short);
    // dropped by every write.
    std::int32_t bytesRecord_ = -1;
    std::string recordBytes_;
};
