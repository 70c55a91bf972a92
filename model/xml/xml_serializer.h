#pragma once
// The XML serializer of every persistent file of the system: report files and
// templates, the field-import file and module descriptions. It knows no model
// class; it walks published properties, one `class` element per object and
// one `property` element per property, with collection items, string-list
// lines and pictures in `customdata`.
//
// The document is held as a pugixml tree, as its text, or both, each made
// from the other when it is wanted. Reading walks the tree, or, when no
// handler wants to see nodes, a compact tree of the text's own; writing into
// a new document prints the objects straight to text. Either way the
// serializer's own printer gives the bytes, so those of a file depend only
// on its content (the report's digest relies on that).
#include "model/base/published_properties.h"
#include "platform/errors.h"

#include <pugixml.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class EXSSerializationException : public Exception {
public:
    using Exception::Exception;
};

class EXSSetPropertyException : public EXSSerializationException {
public:
    using EXSSerializationException::EXSSerializationException;
};

class EXSDateTimeException : public Exception {
public:
    using Exception::Exception;
};

enum TxsSpecialClassTypes { scTStrings, scTCollection, scTBitmap };
// A set of TxsSpecialClassTypes as its bit mask (element n = bit n).
using TxsSpecialClassType = uint32_t;

enum TxsStorageOptionTypes {
    soIncludeObjectLinks,
    soSortProperties,
    soIgnoreSetPropertyError,
    soRecreateCollectionItems
};
using TxsStorageOptionType = uint32_t;

constexpr uint32_t xsBit(int element) { return 1u << element; }

enum class TxsStandaloneType { No, Yes };

class TXMLSerializer;

using TxsNotifyEvent = std::function<void(TXMLSerializer* sender)>;
using TxsOnObjectSave = std::function<void(TXMLSerializer* aSender, TPersistent* aObject,
                                           const std::string& aObjectName, pugi::xml_node aNode)>;
using TxsOnObjectLoad = TxsOnObjectSave;
using TxsOnObjectSaving = std::function<void(TXMLSerializer* aSender, TPersistent* aObject,
                                             const std::string& aObjectName, pugi::xml_node aNode, bool& aSkipObject)>;
using TxsOnObjectLoading = TxsOnObjectSaving;
using TxsOnPropertySaving =
    std::function<void(TXMLSerializer* aSender, TPersistent* aProperty, const std::string& aObjectName,
                       const std::string& aPropertyName, bool& aSkipProperty)>;
using TxsOnPropertyLoading =
    std::function<void(TXMLSerializer* aSender, TPersistent* aProperty, const std::string& aObjectName,
                       const std::string& aPropertyName, pugi::xml_node aNode, bool& aSkipProperty)>;
using TxsOnSetPropertyError = std::function<void(TXMLSerializer* aSender, const std::string& aPropertyName,
                                                 pugi::xml_node aNode, const std::exception& aE, bool& aHandled)>;
// aSkipProperty true on return: the handler has created the item itself.
using TxsOnLoadingCollectionItem = std::function<void(class TObjectCollection* aCollection,
                                                      const std::string& aCollectionItemClass, bool& aSkipProperty)>;

// Output settings. Encoding, Standalone and WellFormated live in the
// serializer's document (created when first needed).
class TxsXMLSettings : public TPersistent {
    GEVRA_PERSISTENT(TxsXMLSettings)
public:
    explicit TxsXMLSettings(TXMLSerializer* serializer) : serializer_(serializer) {}
    TxsXMLSettings(const TxsXMLSettings&) = delete;
    TxsXMLSettings& operator=(const TxsXMLSettings&) = delete;

    std::string GetEncoding() const;
    void SetEncoding(const std::string& encoding);
    TxsStandaloneType GetStandalone() const;
    void SetStandalone(TxsStandaloneType standalone);
    bool GetXSNormalization() const { return xsNormalization_; }
    void SetXSNormalization(bool on) { xsNormalization_ = on; }
    bool GetWellFormated() const;
    void SetWellFormated(bool on);
    // Copies the four settings to another settings object.
    void AssignTo(TxsXMLSettings& target) const;

private:
    TXMLSerializer* serializer_;
    bool xsNormalization_ = true;
};

class TXMLSerializer : public TComponent {
    GEVRA_PERSISTENT(TXMLSerializer)
public:
    explicit TXMLSerializer(TComponent* owner = nullptr);
    ~TXMLSerializer() override;

    // Answers false when the file does not exist; a malformed file raises
    // EXSSerializationException. An empty name means FileName.
    bool LoadFromFile(const std::string& fileName = {});
    // Answers false, leaving any earlier file as it was, when the file
    // cannot be written.
    bool SaveToFile(const std::string& fileName = {});
    void LoadObject(TPersistent* object, const std::string& objectName = {}, pugi::xml_node parent = {},
                    pugi::xml_node* node = nullptr);
    void SaveObject(TPersistent* object, const std::string& objectName = {}, bool clear = false,
                    pugi::xml_node parent = {}, pugi::xml_node* node = nullptr);
    // The document's text: its bytes in the declared encoding, every line
    // followed by CR LF.
    const std::string& GetXML();
    // New text: the tree is parsed from it when next needed.
    void SetXML(const std::string& text);
    pugi::xml_document& XMLDocument();
    // Copies FileName, SpecialClasses, StorageOptions and the settings.
    void AssignTo(TXMLSerializer& target) const;

    const std::string& GetFileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    TxsSpecialClassType GetSpecialClasses() const { return specialClasses_; }
    void SetSpecialClasses(TxsSpecialClassType set) { specialClasses_ = set; }
    TxsStorageOptionType GetStorageOptions() const { return storageOptions_; }
    void SetStorageOptions(TxsStorageOptionType set) { storageOptions_ = set; }
    TxsXMLSettings* GetXMLSettings() const { return settings_.get(); }
    void SetXMLSettings(TxsXMLSettings* settings);

    TxsNotifyEvent OnXMLLoad;
    TxsNotifyEvent OnXMLSave;
    TxsOnObjectSave OnObjectSave;
    TxsOnObjectSaving OnObjectSaving;
    TxsOnObjectLoad OnObjectLoad;
    TxsOnObjectLoading OnObjectLoading;
    TxsOnSetPropertyError OnSetPropertyError;
    TxsOnPropertyLoading OnPropertyLoading;
    TxsOnPropertySaving OnPropertySaving;
    TxsOnLoadingCollectionItem OnLoadingCollectionItem;

    // Value texts of the file format, exposed for the callers that read
    // files by hand. The zone is the offset east of UTC in minutes.
    static std::string DateTimeToXSText(double dateTime, int zoneMinutes);
    // Raises EXSDateTimeException for a malformed text.
    static double XSTextToDateTime(const std::string& text);
    static std::string FloatToXSText(double value);
    static double XSTextToFloat(const std::string& text);
    // The name of a value type code ("Integer", "Double", ...); empty for a
    // code without a name.
    static std::string TypeCodeName(int code);
    // Ignoring case; 0 ("Empty") for a name not in the table.
    static int TypeNameCode(std::string_view name);

private:
    friend class TxsXMLSettings;
    struct Document;
    Document& Doc();
    void Activate();
    void RefuseUnreadable(Document& d);
    void Changed();

    // The tree is built with the nodes that events see; a new document
    // without such events is printed straight to its text.
    bool PrintsStraight(const std::string& name, TPersistent* object, bool clear, pugi::xml_node parent,
                        pugi::xml_node* node);
    void PrintObject(TPersistent* object, const std::string& name);
    void BuildPrintedTree();
    template <class Out>
    void WriteObject(Out& out, TPersistent* object, const std::string& name, pugi::xml_node* node);
    template <class Out>
    void WriteProperty(Out& out, TPersistent* object, const TPropInfo& prop);
    const std::vector<const TPropInfo*>& SortedProperties(const TClassInfo& info);
    void TakeXML(std::string&& text);
    bool CompactTreeReady();
    template <class N>
    void ReadObject(TPersistent* object, const std::string& name, N parent, pugi::xml_node* out);
    template <class N>
    void ReadElement(TPersistent* object, const std::string& name, N element);
    template <class N>
    void ReadProperty(TPersistent* object, const TPropInfo& prop, N child);
    template <class N>
    void ReadCollection(class TObjectCollection* collection, N element);

    std::string fileName_;
    TxsSpecialClassType specialClasses_ = 0;
    TxsStorageOptionType storageOptions_ = xsBit(soSortProperties);
    std::unique_ptr<TxsXMLSettings> settings_;
    std::unique_ptr<Document> doc_;
    std::unordered_map<const TClassInfo*, std::vector<const TPropInfo*>> sortedProperties_;
    std::unordered_map<const TClassInfo*, std::vector<const TPropInfo*>> readOrder_;
};
