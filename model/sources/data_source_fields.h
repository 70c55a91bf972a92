#pragma once
// The field definitions of a data source (its `Pola`) and their statistics.
// A field item also reads and writes its value on the layer's kernel
// objects, where a layer's values live, and computes the minimum, maximum
// and other statistics over all records of its source.
#include "kernel/gis_types.h"
#include "model/base/object_collection.h"
#include "platform/variant.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TGIS_LayerVector;
class TPoleDefinicjaZapisu;
class TPoleZrodlaDanychCollectionItem;
class TWarstwaAbstrakcyjna;
class TZrodloDanych;

// The database field types, in their stored order: report files hold them
// by name.
enum TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};

enum t_WartoscStatystycznePola : int {
    twSuma,
    twSrednia,
    twMinimum,
    twMaksimum,
    twOdchylaniaStandardoweNieObciazone,
    twOdchylaniaStandardoweObciazone,
    twVariancjaNieOciazona,
    twVariancjaOciazona,
    twSumaKwadratow,
    twMediana,
};
inline constexpr int kLiczbaStatystyk = 10;
// A set of t_WartoscStatystycznePola as its bit mask (element n = bit n).
using t_WartosciStatystycznePola = uint32_t;
inline constexpr uint32_t kWszystkieStatystyki = (1u << kLiczbaStatystyk) - 1;

class TWartosciStatystyczne : public TPersistent {
    GEVRA_PERSISTENT(TWartosciStatystyczne)
public:
    explicit TWartosciStatystyczne(TPoleZrodlaDanychCollectionItem* pole = nullptr) : pole_(pole) {}

    t_WartosciStatystycznePola GetWartosciDoWyznaczenia() const { return doWyznaczenia_; }
    // Bits of no statistic are dropped.
    void SetWartosciDoWyznaczenia(t_WartosciStatystycznePola set) { doWyznaczenia_ = set & kWszystkieStatystyki; }

    // Computes the statistics asked for over the numeric values of the
    // field's records (nothing when none is asked for).
    void Wyznacz();
    // The same over values given directly: Wyznacz collects them
    // (WartosciWprost) and calls it when a statistic needs them all, and
    // takes sums and extremes during its walk otherwise.
    void WyznaczZ(std::vector<double> wartosci);
    // The numeric values of the field's records in walk order, read one by
    // one through the data source.
    std::vector<double> WartosciWprost() const;

    double Suma = 0;
    double Srednia = 0;
    double Minimum = 0;
    double Maksimum = 0;
    double OdchylenieNieobciazone = 0;
    double OdchylenieObciazone = 0;
    double WariancjaNieobciazona = 0;
    double WariancjaObciazona = 0;
    double SumaKwadratow = 0;
    double Mediana = 0;
    t_WartosciStatystycznePola WartosciWyznaczone = 0;

private:
    // Stores what was asked for: from the sums alone, or with the values
    // (which the median reorders) for the spreads and the median.
    struct TSumy;
    void Zapisz(const TSumy& sumy, std::vector<double>* wartosci);

    TPoleZrodlaDanychCollectionItem* pole_;
    t_WartosciStatystycznePola doWyznaczenia_ = 0;
};

// What the ribbon's popup menu offers the field list: it is cleared and
// filled with one button per field.
class TMenuPol {
public:
    virtual ~TMenuPol() = default;
    virtual void Wyczysc() = 0;
    virtual void DodajPozycje(const std::string& tytul, TPoleZrodlaDanychCollectionItem* pole,
                              const std::function<void(TPoleZrodlaDanychCollectionItem*)>& klikniecie) = 0;
};

class TPoleZrodlaDanychCollectionItem : public TObjectObserveCollectionItem {
    GEVRA_PERSISTENT(TPoleZrodlaDanychCollectionItem)
public:
    explicit TPoleZrodlaDanychCollectionItem(TObjectCollection* collection = nullptr);
    ~TPoleZrodlaDanychCollectionItem() override;

    void Aktualizuj() override {}

    const std::string& GetNazwa() const { return nazwa_; }
    void SetNazwa(const std::string& nazwa);
    // Holds the values on the layer's objects under another name than
    // Nazwa (a computation that writes straight into an existing field).
    void SetNazwaWObiekcie(const std::string& nazwa) { nazwaWObiekcie_ = nazwa; }
    // The display name: the one stored, else Nazwa. A field read from a map
    // or a database that nobody named yet has none stored, and a list of
    // blank entries would leave the user nothing to choose by.
    const std::string& GetAlias() const { return alias_.empty() ? nazwa_ : alias_; }
    void SetAlias(const std::string& alias) { alias_ = alias; }
    // The display name as the report file holds it (empty where none was
    // given); a save writes it back unchanged.
    const std::string& GetZapisanyAlias() const { return alias_; }
    TFieldType GetTyp() const { return typ_; }
    void SetTyp(TFieldType typ) { typ_ = typ; }
    TGIS_FieldType GetTypGIS() const { return typGIS_; }
    void SetTypGIS(TGIS_FieldType typ) { typGIS_ = typ; }
    int32_t GetWielkosc() const { return wielkosc_; }
    void SetWielkosc(int32_t v) { wielkosc_ = v; }
    int32_t GetPrecyzja() const { return precyzja_; }
    void SetPrecyzja(int32_t v) { precyzja_ = v; }
    bool GetWyznaczajMinMax() const { return wyznaczajMinMax_; }
    void SetWyznaczajMinMax(bool v) { wyznaczajMinMax_ = v; }
    TWartosciStatystyczne* GetWartosciStatystyczne() const { return statystyki_.get(); }
    bool GetZapisywalne() const { return zapisywalne_; }
    void SetZapisywalne(bool v) { zapisywalne_ = v; }
    bool GetZapisDefiniowany() const { return zapisDefiniowany_; }
    void SetZapisDefiniowany(bool v) { zapisDefiniowany_ = v; }
    TPoleDefinicjaZapisu* GetDefinicjaZapisu() const { return definicjaZapisu_.get(); }
    bool GetPoleDodanePrzezUzytkownika() const { return dodanePrzezUzytkownika_; }
    void SetPoleDodanePrzezUzytkownika(bool v) { dodanePrzezUzytkownika_ = v; }
    bool GetWyswietlajWPodpowiedzi() const { return wyswietlajWPodpowiedzi_; }
    void SetWyswietlajWPodpowiedzi(bool v) { wyswietlajWPodpowiedzi_ = v; }

    // The owning data source (the owner of the field's collection), or none.
    TZrodloDanych* PobierzZrodloDanych() const;
    // The data source's layer, or none.
    TWarstwaAbstrakcyjna* PobierzWarstwe() const;
    // The layer's main kernel layer, looked up through the layer at each
    // use: the layer recreates its kernel layers when its kind changes.
    TGIS_LayerVector* PobierzWarstweGIS() const;

    bool WyznaczMinMax();
    double PobierzMinimum();
    double PobierzMaksimum();
    // Lets the extremes be computed again.
    void ZapomnijMinMax() { minMaxWyznaczone_ = false; }
    // The extremes a point-map build tracked while it made its objects.
    void UstawMinMax(double minimum, double maksimum, bool wszystkieLiczbowe)
    {
        minimum_ = minimum;
        maksimum_ = maksimum;
        wszystkieLiczbowe_ = wszystkieLiczbowe;
        minMaxWyznaczone_ = true;
    }

    static TGIS_FieldType TypGISDlaTypu(TFieldType typ);
    static TFieldType TypDlaTypuGIS(TGIS_FieldType typ);

    // Values held on the layer's kernel objects, by uid. A write that
    // changes data drops the source's value index for this field; the
    // read-through rule, which only leaves what it read on the object,
    // passes false.
    void ZapiszWartoscWObiekcie(int32_t uid, const Variant& wartosc, bool zmianaDanych = true);
    // The value on the object (the kernel's default for an unset value),
    // Null when there is no such object or attribute.
    Variant OdczytajWartoscZObiektu(int32_t uid) const;
    // The same for a walk, which finds the field in the layer once: its
    // index there (-1 when the layer has none, and every value is Null),
    // and the value of the object of a uid at that index (without
    // `domyslna`, Null or Empty where the object holds no value).
    int IndeksWWarstwie(const TGIS_LayerVector& warstwa) const;
    static Variant OdczytajZObiektu(TGIS_LayerVector& warstwa, int indeks, int32_t uid, bool domyslna = true);
    // The raw value: Null unless the object holds an assigned value, so a
    // Null is never taken for a held 0 or 1899-12-30.
    Variant OdczytajZapisanaWartosc(int32_t uid) const;
    // The same, but Empty where the object holds nothing (never read nor
    // set) and Null where its value was cleared or read as NULL.
    Variant OdczytajTrzymanaWartosc(int32_t uid) const;

    // Set when the field's values changed and are not yet written.
    bool Zmienione = false;

private:
    std::string nazwa_;
    std::string alias_;
    TFieldType typ_ = ftUnknown;
    TGIS_FieldType typGIS_ = gisFieldTypeString;
    int32_t wielkosc_ = 0;
    int32_t precyzja_ = 0;
    bool wyznaczajMinMax_ = false;
    std::unique_ptr<TWartosciStatystyczne> statystyki_;
    bool zapisywalne_ = true;
    bool zapisDefiniowany_ = false;
    std::unique_ptr<TPoleDefinicjaZapisu> definicjaZapisu_;
    bool dodanePrzezUzytkownika_ = false;
    bool wyswietlajWPodpowiedzi_ = true;

    // The name under which the value is held on the layer's objects.
    std::string nazwaWObiekcie_;
    double minimum_;
    double maksimum_;
    bool minMaxWyznaczone_ = false;
    bool wszystkieLiczbowe_ = false;
};

// The field list of a data source; its owner is the source.
class TPoleZrodlaDanychCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TPoleZrodlaDanychCollection)
public:
    explicit TPoleZrodlaDanychCollection(
        TPersistent* owner = nullptr, const TClassInfo& itemClass = TPoleZrodlaDanychCollectionItem::StaticClassInfo())
        : TObjectCollection(itemClass, owner)
    {
    }
    TPoleZrodlaDanychCollectionItem* DodajPole() { return static_cast<TPoleZrodlaDanychCollectionItem*>(Add()); }
    TPoleZrodlaDanychCollectionItem* PobierzPole(int indeks) const
    {
        return Item<TPoleZrodlaDanychCollectionItem>(indeks);
    }
    // The first field whose Nazwa is the name by GisSameFieldName; none when
    // there is none.
    TPoleZrodlaDanychCollectionItem* ZnajdzPole(std::string_view nazwa) const;
    // Clears the menu and adds a button per field added by the user (only
    // derived ones when asked).
    void WypelnijMenu(TMenuPol& menu, bool tylkoWyznaczane,
                      const std::function<void(TPoleZrodlaDanychCollectionItem*)>& klikniecie) const;
};

// A raw column of a text file.
class TPolePlikZrodlaDanychCollectionItem : public TPoleZrodlaDanychCollectionItem {
    GEVRA_PERSISTENT(TPolePlikZrodlaDanychCollectionItem)
public:
    explicit TPolePlikZrodlaDanychCollectionItem(TObjectCollection* collection = nullptr)
        : TPoleZrodlaDanychCollectionItem(collection)
    {
    }
    bool LadujWartosci = false;
    int32_t IloscZnakow = 0;
    int32_t PozycjaStart = 0;
};

class TPolaPlikZrodlaDanychCollection : public TPoleZrodlaDanychCollection {
    GEVRA_PERSISTENT(TPolaPlikZrodlaDanychCollection)
public:
    explicit TPolaPlikZrodlaDanychCollection(TPersistent* owner = nullptr)
        : TPoleZrodlaDanychCollection(owner, TPolePlikZrodlaDanychCollectionItem::StaticClassInfo())
    {
    }
    TPolePlikZrodlaDanychCollectionItem* DodajPole()
    {
        return static_cast<TPolePlikZrodlaDanychCollectionItem*>(Add());
    }
    TPolePlikZrodlaDanychCollectionItem* PobierzPole(int indeks) const
    {
        return Item<TPolePlikZrodlaDanychCollectionItem>(indeks);
    }
};
