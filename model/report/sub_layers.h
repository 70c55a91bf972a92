#pragma once
// Sub-layers: subsets of a layer's objects chosen by a filter and drawn with
// their own style. Each owns one params section of the layer's main kernel
// layer (section 0 is the layer's own style); the kernel draws an object
// with the last section whose query it matches.
#include "model/sources/field_renames.h"
#include "model/report/layer_styles.h"
#include "model/base/object_collection.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TWarstwaCollectionItem;

enum t_TypPodWarstwy : int { tpwPodwarstwyDefiniowane, tpwPodwarstwyAutomatyczne, tpwPodwarstwyMapyTematycznej };

// The 23 colours of automatic sub-layers.
extern const TColor kKoloryPodwarstw[23];

class TFormaWizualizacjiPodwarstwy : public TPersistent {
    GEVRA_PERSISTENT(TFormaWizualizacjiPodwarstwy)
public:
    explicit TFormaWizualizacjiPodwarstwy(TPersistent* owner = nullptr) : owner_(owner) {}
    TPersistent* GetOwner() const override { return owner_; }
    std::string PoleWartosci;
    const std::string& GetPoleOpisu() const { return poleOpisu_; }
    // Writes Label.Field of the sub-layer's section.
    void SetPoleOpisu(const std::string& v);

private:
    TPersistent* owner_;
    std::string poleOpisu_;
};

class TPodWarstwaCollectionItem : public TObjectCollectionItem, public TWlascicielStylu {
    GEVRA_PERSISTENT(TPodWarstwaCollectionItem)
public:
    explicit TPodWarstwaCollectionItem(TObjectCollection* collection = nullptr);
    ~TPodWarstwaCollectionItem() override;

    std::string Nazwa;
    std::string Opis;
    bool GetAktywna() const { return aktywna_; }
    void SetAktywna(bool v);
    const std::string& GetKryteriaPrzynaleznosci() const { return kryteria_; }
    void SetKryteriaPrzynaleznosci(const std::string& v);
    t_TypPodWarstwy Rodzaj = tpwPodwarstwyDefiniowane;
    int32_t GruboscLini = 0;
    TEtykiety* GetEtykiety() const { return etykiety_.get(); }
    TKsztalty* GetKsztalty() const { return ksztalty_.get(); }
    int32_t GetIndeksWWarstwieGIS() const { return indeks_; }
    // A stored index that names no section, section 0 or another
    // sub-layer's section gives way to the section got at construction, so
    // that no write lands in the layer's own style.
    void SetIndeksWWarstwieGIS(int32_t v);
    TFormaWizualizacjiPodwarstwy* GetFormaWizualizacji() const { return forma_.get(); }

    // Appends a copy of section 0 to the layer's params list, takes it and
    // selects section 0.
    void UtworzSekcje();
    // Writes the sub-layer's own settings into its section again.
    void ZastosujUstawienia();
    TWarstwaCollectionItem* PobierzWarstwe() const;
    // Old names replaced by new ones in the criteria, ignoring case; the
    // section is not told (the caller drops the kernel layer next).
    void ZamienNazwyPol(const std::vector<TNazwaPola>& pary);
    // Renumbering after stale sub-layers went.
    void UstawIndeksBezSprawdzenia(int32_t v) { indeks_ = v; }

    TGIS_LayerVector* WarstwaGISStylu() const override;
    int SekcjaStylu() const override;

private:
    bool aktywna_ = true;
    std::string kryteria_;
    std::unique_ptr<TEtykiety> etykiety_;
    std::unique_ptr<TKsztalty> ksztalty_;
    int32_t indeks_ = -1;
    int32_t indeksZKonstrukcji_ = -1;
    std::unique_ptr<TFormaWizualizacjiPodwarstwy> forma_;
};

class TPodWarstwaCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TPodWarstwaCollection)
public:
    explicit TPodWarstwaCollection(TPersistent* owner = nullptr)
        : TObjectCollection(TPodWarstwaCollectionItem::StaticClassInfo(), owner)
    {
    }
    TPodWarstwaCollectionItem* DodajPodwarstwe() { return static_cast<TPodWarstwaCollectionItem*>(Add()); }
    TPodWarstwaCollectionItem* PobierzPodwarstwe(int i) const { return Item<TPodWarstwaCollectionItem>(i); }
    TWarstwaCollectionItem* PobierzWarstwe() const;

    // Empties the collection when asked; every section but 0 goes.
    void Wyczysc(bool czyscElementy);
    void OdswiezPodwarstwyAutomatyczne(bool pelnaPrzebudowa);
    void UtworzPodwarstwyAutomatyczne();
    // Per-object grouping while a point map builds its objects.
    bool PrzygotujGrupowanie();
    void DodajPodwarstweObiektu(TGIS_Shape* ksztalt);
    TPodWarstwaCollectionItem* DodajPodwarstweMapyTematycznej(const std::string& kryteria, const std::string& opis,
                                                              t_TypPodWarstwy rodzaj, TColor kolor);
    void UsunNieaktualnePodwarstwy();
    void OdswiezOpisyPodwarstw();
    TColor NastepnyKolor();

    const std::vector<std::string>& PolaGrupujace() const { return polaGrupujace_; }

private:
    bool PrzygotujListy();
    // Criteria and description of one object, its values read by name.
    template <class Read>
    void DodajGrupe(Read&& read);
    // The description fields' values, or the grouping fields' without any,
    // as texts joined by "; ".
    template <class Read>
    std::string OpisGrupy(Read&& read) const;
    TPodWarstwaCollectionItem* DodajPodwarstwe(const std::string& kryteria, const std::string& opis,
                                               t_TypPodWarstwy rodzaj, const char* nazwa);
    // The sub-layer that stands for a group under the criteria `dawne`
    // takes `nowe`, keeping its style and section; false when none does.
    bool PrzyjmijKryteria(const std::string& dawne, const std::string& nowe);

    std::set<std::string> istniejaceKryteria_;
    std::set<std::string> aktualneKryteria_;
    std::vector<std::string> polaGrupujace_;
    std::vector<std::string> polaOpisu_;
    int32_t przesuniecieKoloru_ = 50;
    int32_t licznikKoloru_ = 0;
};
