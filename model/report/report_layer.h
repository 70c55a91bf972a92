#pragma once
// A layer of a report: where its geometry comes from, which data source
// supplies its attributes, how it is styled and visualised, and its
// sub-layers. It owns two kernel layers, the main one (main map) and the
// navigator one; viewers only refer to them, and a kernel layer that is
// freed leaves its viewer. Setters push their values into the main kernel
// layer at once.
#include "model/sources/data_source.h"
#include "model/sources/layer_base.h"
#include "model/report/layer_styles.h"
#include "model/base/object_collection.h"
#include "model/report/sub_layers.h"
#include "model/report/topology_operations.h"
#include "model/report/visualisation.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TGIS_LayerVector;
class TStringList;

enum t_TypWarstwy : int { twWarstwaPlikowa, twWarstwaBazodanowa, twWarstwaPlikowoBazodanowa };

class TWarstwaCollectionItem : public TObjectObserveCollectionItem,
                               public TWarstwaAbstrakcyjna,
                               public TWlascicielStylu {
    GEVRA_PERSISTENT(TWarstwaCollectionItem)
public:
    explicit TWarstwaCollectionItem(TObjectCollection* collection = nullptr);
    ~TWarstwaCollectionItem() override;

    void Aktualizuj() override {}

    // ------------------------------------------------ published
    t_TypWarstwy GetTypWarstwy() const { return typ_; }
    void SetTypWarstwy(t_TypWarstwy v);
    const std::string& GetNazwa() const override { return nazwa_; }
    void SetNazwa(const std::string& v) { nazwa_ = v; }
    const std::string& GetOpis() const { return opis_; }
    void SetOpis(const std::string& v);
    const std::string& GetSciezkaDoPliku() const { return sciezka_; }
    void SetSciezkaDoPliku(const std::string& v) { sciezka_ = v; }
    TZrodloDanych* GetZrodloDanych() const { return zrodlo_.get(); }
    // The layer owns its source; the source learns its layer.
    void UstawZrodloDanych(std::unique_ptr<TZrodloDanych> zrodlo);
    TFormaWizualizacji* GetFormaWizualizacji() const { return forma_.get(); }
    bool Wybieralna = false;
    bool Wyszukiwanie = false;
    TKsztalty* GetKsztalty() const { return ksztalty_.get(); }
    TEtykiety* GetEtykiety() const { return etykiety_.get(); }
    bool WidoczneNaDuzejMapie = true;
    bool WidoczneNaMalejMapie = false;
    bool GetAktywna() const { return aktywna_; }
    void SetAktywna(bool v);
    TPodWarstwaCollection* GetPodWarstwy() const { return podWarstwy_.get(); }
    int32_t NrWarstwy = 0;
    TPodWarstwaCollection* GetPodWarstwyAutomatyczne() const { return podWarstwyAutomatyczne_.get(); }
    int32_t GetPrzezroczystosc() const { return przezroczystosc_; }
    void SetPrzezroczystosc(int32_t v);
    int32_t GetDodawanie() const { return dodawanie_; }
    void SetDodawanie(int32_t v);
    bool GetBuforowaneWyswietlanie() const { return buforowane_; }
    void SetBuforowaneWyswietlanie(bool v);
    bool GetEtykietyWierzch() const { return etykietyWierzch_; }
    void SetEtykietyWierzch(bool v);
    bool GetWyswietlajPrzyrostowo() const { return przyrostowo_; }
    void SetWyswietlajPrzyrostowo(bool v);
    int32_t GetFromCodePage() const { return fromCodePage_; }
    void SetFromCodePage(int32_t v);
    int32_t GetToCodePage() const { return toCodePage_; }
    void SetToCodePage(int32_t v);
    const std::string& GetEtykietaWarstwy() const { return etykietaWarstwy_; }
    void SetEtykietaWarstwy(const std::string& v);
    bool GetRozwinieteNaDrzewku() const { return rozwiniete_; }
    void SetRozwinieteNaDrzewku(bool v)
    {
        if (rozwiniete_ != v)
            rozwiniete_ = v;
    }
    bool GetUzywajIndeksowRTree() const { return uzywajRTree_; }
    void SetUzywajIndeksowRTree(bool v);

    // ------------------------------------------------ kernel layers
    TGIS_LayerVector* PobierzWarstweGIS() const override { return WarstwaGIS(); }
    TGIS_LayerVector* PobierzWarstweNawigatora() const override { return warstwaNawigatora_.get(); }
    // A fresh navigator kernel layer over the layer's map file in place of
    // the one before (freed), with its name and its file hooks, so that the
    // navigator reads the file anew after a save; nil for a layer without
    // a map file of its own.
    TGIS_LayerVector* OdnowWarstweNawigatora();
    TGIS_LayerVector* WarstwaGISStylu() const override { return WarstwaGIS(); }
    int SekcjaStylu() const override { return 0; }

    // The last load failed, or its objects could not be built from what it
    // read: the layer is shown red, and fields that search it keep their
    // values.
    bool BladLadowania = false;
    // The layer's map file could not be read when it loaded (cut short,
    // damaged): the layer is off both maps and holds nothing to work on,
    // so every command on it refuses with KomunikatMapyNieodczytanej.
    bool MapaNieodczytana() const { return BladLadowania && typ_ != twWarstwaBazodanowa; }
    std::string KomunikatMapyNieodczytanej() const;
    // The last read of the layer's data file refused the file (a header
    // whose columns the layer cannot tell apart, say): the layer holds no
    // records, and a command that needs them says why rather than what the
    // missing data would show.
    bool OdczytOdrzucony() const { return !odmowaOdczytu_.empty(); }
    // The words of that refusal, naming the file and its columns.
    std::string KomunikatOdmowyOdczytu() const;
    // A layer whose read was refused is read again, as the report's opening
    // reads it, once its data file changed since (a mended file loads, one
    // still refused is told anew); true when it was read again. A file that
    // did not change was told already.
    bool OdczytajPonownieGdyZmieniony();
    bool MaPolaPodpowiedzi = false;
    // The map path was given in this session (by a dialog, a wizard or a
    // save with data) and not yet written: the report's next save writes
    // it relative to its folder where the map lies near it.
    bool SciezkaPodana = false;
    bool KsztaltyPokazane() const { return ksztaltyPokazane_; }
    bool EtykietyPokazane() const { return etykietyPokazane_; }

    // ------------------------------------------------ operations
    void ZastosujUstawienia();
    void Zaladuj();
    void Przeladuj();
    // Before anything that drops the layer's unsaved edits (a reload, taking
    // it off the map): the program's question, and the save on Yes. False
    // when the user chose to save and the edits are still unsaved after it
    // (the save has shown why): the caller keeps the layer as it is.
    bool ZapiszZmianyPoPytaniu();
    void PokazKsztalty(bool pokaz);
    void PokazEtykiety(bool pokaz);
    void UstawWidocznoscWgPowiekszenia(double powiekszenie);
    void ZastosujIndeksyRTree();
    std::string PobierzSciezkeBezwzgledna() const override;
    std::string FolderSciezekWzglednych() const override;
    bool ZapiszEdycjeMapy(bool pytaj) override;
    // A path given as the file system has it: stored relative to the
    // program's folder when inside it, else as given; marks it given
    // (SciezkaPodana).
    void UstawSciezkeWzgledna(const std::string& sciezka);
    // Names each followed by ';'; text after the last ';' is ignored.
    static void RozbijListePol(const std::string& lista, std::vector<std::string>* cel);
    // A new, empty source of this layer's source class for the copy.
    void UtworzZrodloDanychDlaKopii(TWarstwaCollectionItem& kopia) const;

    // Objects of database layers (point map or a layer without picture).
    // The values are set the fast way unless this is off (the plain way,
    // kept to test the fast one against).
    bool SzybkaBudowaObiektow = true;
    void UtworzObiekty();
    void UtworzMapePunktowa();
    void UtworzWarstweNiewizualna();
    // Writes the visualisation into the kernel layer as it now stands: the
    // sub-layers of an earlier range map go unless the layer still shows
    // ranges, and every sub-layer gets one section again.
    void ZastosujWizualizacje();
    // One fresh section, a copy of section 0, for each sub-layer, in the
    // order their sections had (which decides which of them draws an object
    // two filters take), each filled again by its sub-layer. Sections that
    // no sub-layer holds any more (those of items a copy replaced) go.
    void OdbudujSekcjePodwarstw();

    // ------------------------------------------------ derived fields
    // Every derived field in its computing order; in load mode a field not
    // refreshed on loading is only read (when it is written back). A
    // spatially dependent field whose searched layer or value field is gone
    // keeps its values, and one warning for the whole run names each such
    // field and why.
    void WyznaczPolaWyznaczane(bool trybLadowania);
    // Computes the derived field anew for every record and writes it back.
    // A formula field over a text file finds its fields and objects once
    // for the whole walk; WyznaczPoleWprost is the walk that reads and
    // writes the field by name record by record, which every other field
    // takes, and gives the same values and errors.
    void WyznaczPole(const std::string& nazwaPola);
    void WyznaczPoleWprost(const std::string& nazwaPola);
    // Reads the derived field's held or stored values, computing only those
    // missing.
    void OdczytajPole(const std::string& nazwaPola);
    // The statistics of every field.
    void WyznaczStatystyki();

    // ------------------------------------------------ save with data
    // The copy's main kernel layer becomes `warstwa`, which it never frees.
    void PozyczWarstweGIS(TGIS_LayerVector* warstwa);
    // Writes every shape and attribute of the main kernel layer into a new
    // shapefile at PobierzSciezkeBezwzgledna, which becomes the main kernel
    // layer; a database layer becomes a file layer. A kernel error passes
    // to the caller and the layer keeps its previous main kernel layer.
    void ZapiszDoPlikuSHP();
    // After ZapiszDoPlikuSHP of this copy of `oryginal`: field names that
    // the shapefile writer changed are carried into the visualisation and
    // the sub-layers' criteria, the source's fields are dropped and the
    // written kernel layer is freed. Without the same number of fields on
    // both sides nothing changes.
    void UzgodnijNazwyPol(const TWarstwaCollectionItem& oryginal);
    void ZamienNazwyPol(const std::vector<TNazwaPola>& pary);

    // The report's name (the collection's owner's Nazwa), for sub-layer
    // names and for what a source tells of its layer.
    std::string NazwaRaportu() const override;

private:
    void WyznaczPole(const std::string& nazwaPola, bool wprost);
    // `nieobliczone` gets a line for a field that cannot be computed now,
    // which then keeps its values.
    void WyznaczPole(const std::string& nazwaPola, bool wprost, std::vector<std::string>& nieobliczone);
    static void PokazNieobliczone(const std::vector<std::string>& nieobliczone);
    static void NowaWarstwaGIS(std::unique_ptr<TGIS_LayerVector>& cel, bool plikowa);
    // The main kernel layer in use: the lent one while there is one.
    TGIS_LayerVector* WarstwaGIS() const
    {
        return pozyczonaWarstwaGIS_ ? pozyczonaWarstwaGIS_ : wlasnaWarstwaGIS_.get();
    }
    // Frees the own main kernel layer and forgets a lent one.
    void ZwolnijWarstweGIS();

    // The settings the main kernel layer mirrors, in the order they are
    // applied to it.
    enum TLustro {
        lAktywna,
        lBuforowane,
        lDodawanie,
        lEtykietaWarstwy,
        lEtykietyWierzch,
        lFromCodePage,
        lOpis,
        lPrzezroczystosc,
        lToCodePage,
        lPrzyrostowo,
    };
    void OdbijWWarstwieGIS(TLustro lustro);
    template <typename T>
    void Ustaw(T& pole, const T& wartosc, TLustro lustro)
    {
        pole = wartosc;
        OdbijWWarstwieGIS(lustro);
    }

    t_TypWarstwy typ_ = twWarstwaPlikowa;
    std::string nazwa_;
    std::string opis_;
    std::string sciezka_;
    std::unique_ptr<TZrodloDanych> zrodlo_;
    std::unique_ptr<TFormaWizualizacji> forma_;
    std::unique_ptr<TKsztalty> ksztalty_;
    std::unique_ptr<TEtykiety> etykiety_;
    bool aktywna_ = true;
    std::unique_ptr<TPodWarstwaCollection> podWarstwy_;
    std::unique_ptr<TPodWarstwaCollection> podWarstwyAutomatyczne_;
    int32_t przezroczystosc_ = 100;
    int32_t dodawanie_ = 0;
    bool buforowane_ = true;
    bool etykietyWierzch_ = true;
    bool przyrostowo_ = false;
    int32_t fromCodePage_ = 1250;
    int32_t toCodePage_ = 1250;
    std::string etykietaWarstwy_;
    bool rozwiniete_ = true;
    bool uzywajRTree_ = true;

    // The kernel layers, owned here (viewers only refer to them); a freed
    // kernel layer leaves its viewer by itself. Save with data lends a copy
    // the main kernel layer of the layer it was copied from: that one stands
    // in for the own layer and is only forgotten.
    std::unique_ptr<TGIS_LayerVector> wlasnaWarstwaGIS_;
    TGIS_LayerVector* pozyczonaWarstwaGIS_ = nullptr;
    std::unique_ptr<TGIS_LayerVector> warstwaNawigatora_;
    bool ksztaltyPokazane_ = true;
    bool etykietyPokazane_ = true;
    // Why the last read of the data file was refused, and the file's state
    // then; empty when it was read.
    struct TStanPliku {
        bool jest = false;
        std::uintmax_t rozmiar = 0;
        std::filesystem::file_time_type czas;
        bool operator==(const TStanPliku&) const = default;
    };
    TStanPliku StanPlikuDanych() const;
    std::string odmowaOdczytu_;
    TStanPliku stanPrzyOdmowie_;
};

class TWarstwaCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TWarstwaCollection)
public:
    explicit TWarstwaCollection(TPersistent* raport = nullptr)
        : TObjectCollection(TWarstwaCollectionItem::StaticClassInfo(), raport)
    {
    }
    TWarstwaCollectionItem* DodajWarstwe() { return static_cast<TWarstwaCollectionItem*>(Add()); }
    TWarstwaCollectionItem* PobierzWarstwe(int i) const { return Item<TWarstwaCollectionItem>(i); }
    // Exact, case-sensitive comparison of Nazwa.
    TWarstwaCollectionItem* ZnajdzWarstwe(const std::string& nazwa) const;
    // The topology operations that the report's spatially dependent fields
    // share.
    TTopologia* GetTopologia() const { return topologia_.get(); }

private:
    std::unique_ptr<TTopologia> topologia_ = std::make_unique<TTopologia>();
};
