#pragma once
// The data window: the current layer's attribute table in a grid (its
// selected objects when it has any, else all), with a ribbon of selection,
// export, aggregation and column commands, grouping above the header, a
// filter box below the grid, and a layout kept per report and layer.
//
// What the main window calls: UstawWarstwe (the bus receiver), the two
// Zapomnij* before a layer or report goes, and PobierzZaznaczone for the
// host interface. Map commands go to the map manager given; posts go to the
// bus given.
#include "ui_base/tool_window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/data_grid_view.h"
#include "shell/grid_filter.h"
#include "shell/grid_layout.h"
#include "ui_base/message_bus.h"

class QAction;
class QCheckBox;
class QHeaderView;
class QLabel;
class QToolButton;
class Ribbon;
class TDataGridModel;
class TF_ParametryExportu;
class TGIS_DataSet;
class TMagazynUstawien;
class TManagerMapy;
class TRaportCollectionItem;
class TWarstwaCollectionItem;
class TPoleGrupowania;
class TNaglowekSiatki;
class TStopkaSiatki;

class TF_Dane : public TOknoNarzedziowe {
    Q_OBJECT
public:
    // `akcjaPokaz` is A_PokazOknoDanych; neither it nor the store is owned.
    TF_Dane(QAction* akcjaPokaz, TMagazynUstawien* ustawienia, QWidget* parent = nullptr);
    ~TF_Dane() override;

    static constexpr const char* kSciezkaPolozenia = "F_Dane";
    static constexpr const char* kFolderEksportu = "\\DialogOpenSave\\DialogZapiszDane";

    // ---- What the main window connects ----------------------------------------
    // The map commands' manager (not owned; nil: they do nothing) and the
    // bus's post operation.
    void UstawManagerMapy(TManagerMapy* manager) { managerMapy_ = manager; }
    void UstawWysylanie(TWyslijKomunikat wyslij) { wyslij_ = std::move(wyslij); }

    // ---- Operations -------------------------------------------------------------
    // Shows the layer (nil: none); the filter text is not used, the layer's
    // selection decides which rows show.
    void UstawWarstwe(TWarstwaCollectionItem* warstwa, const std::string& filtr = {});
    void PokazNaMapie();
    // Appends the GIS_UID of every selected data row.
    void PobierzZaznaczone(std::vector<std::int32_t>& lista) const;
    void UstawAgregacje(int rodzaj);
    void ZapomnijWarstwe(TWarstwaCollectionItem* warstwa);
    void ZapomnijWarstwyRaportu(TRaportCollectionItem* raport);
    void ZapiszUklad(TWarstwaCollectionItem* warstwa);

    // Grouping by the columns (the model's indices), outermost first.
    void UstawGrupowanie(const std::vector<int>& kolumny);
    // The filter tree and its switch, applied to the rows.
    void UstawFiltr(const TFilterNode& filtr, bool aktywny);
    // Opens the filter builder on the present filter.
    void PokazBudowniczyFiltru();
    void A_EksportujDaneExecute();
    void A_DopasowanieKolumnExecute();

    // ---- State --------------------------------------------------------------------
    TWarstwaCollectionItem* AktualnaWarstwa() const { return warstwa_; }
    bool Aktualizacja() const { return aktualizacja_; }
    int RodzajAgregacji() const { return rodzajAgregacji_; }
    const TFilterNode& Filtr() const { return filtr_; }
    bool FiltrAktywny() const { return filtrAktywny_; }
    // The layer is shown on the map: its source is the map or it has a
    // visualisation.
    static bool RysowanaNaMapie(const TWarstwaCollectionItem* warstwa);
    // The layout of the grid as it is now.
    TGridLayout Uklad() const;

    TSiatkaDanych* Siatka() const { return siatka_; }
    TDataGridModel* Model() const { return model_; }
    Ribbon* Wstazka() const { return wstazka_; }
    QAction* Akcja(const char* nazwa) const;
    TF_ParametryExportu* DialogEksportu() const { return dialogEksportu_; }
    TPoleGrupowania* PoleGrupowania() const { return grupowanie_; }
    TStopkaSiatki* Stopka() const { return stopka_; }
    QCheckBox* PrzelacznikFiltru() const { return przelacznikFiltru_; }
    QLabel* TekstFiltru() const { return tekstFiltru_; }
    QToolButton* PrzyciskCzyszczeniaFiltru() const { return czyscFiltr_; }
    QToolButton* PrzyciskBudowniczego() const { return budowniczy_; }
    // The header's menu for a column (built anew each time), and the
    // column chooser's.
    QMenu* MenuNaglowka(int kolumna);
    // The filter list of a column's header (built anew each time):
    // "Wszystko", "Definiuj...", "Puste", "Niepuste" and the column's values.
    QMenu* MenuFiltru(int kolumna);
    // The "Autofiltr" dialog on the column's own conditions.
    void PokazAutofiltr(int kolumna);
    // Replaces the column's own conditions in the filter (nil: removes
    // them) and applies it.
    void UstawFiltrKolumny(int kolumna, const TFilterNode* warunek);
    // The column's distinct values, blanks left out, in the grid's order,
    // over the rows the window shows without its filter.
    std::vector<Variant> WartosciKolumny(int kolumna) const;
    QMenu* MenuWyboruPol();
    // The enabling rules of the ribbon's commands.
    void OdswiezAkcje();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ZbudujWstazke();
    void PolaczSiatke();
    void Wyslij(TPostKomunikatu post);
    // The shown layer still stands on the kernel layer the grid reads; a
    // reloaded layer leaves the grid empty instead of on freed objects.
    bool WarstwaWazna();
    void WyczyscSiatke();
    void ZastosujUklad(const TGridLayout& uklad);
    void ZastosujFiltr();
    void Dwuklik(const QModelIndex& index);
    // The columns that are visible or grouped, in display order.
    std::vector<int> KolumnyAgregacji() const;
    void ZaznaczWszystko();
    bool MapaDostepna() const;
    // The tree's branch and the group rows' texts go to the first column
    // shown: the kernel's own fields stand first and are hidden.
    void UstawKolumneDrzewa();

    TManagerMapy* managerMapy_ = nullptr;
    TMagazynUstawien* ustawienia_;
    TWyslijKomunikat wyslij_;
    TWarstwaCollectionItem* warstwa_ = nullptr;
    std::string nazwaWarstwy_, nazwaRaportu_;
    // The rule the rows were opened with (the layer's selection, or none).
    std::string regula_;
    int rodzajAgregacji_ = 0;
    bool aktualizacja_ = true;
    TFilterNode filtr_;
    bool filtrAktywny_ = false;
    std::unique_ptr<TGIS_DataSet> dataset_;
    Ribbon* wstazka_;
    TPoleGrupowania* grupowanie_;
    TSiatkaDanych* siatka_;
    TNaglowekSiatki* naglowek_;
    TDataGridModel* model_;
    TStopkaSiatki* stopka_;
    QCheckBox* przelacznikFiltru_;
    QLabel* tekstFiltru_;
    QToolButton* czyscFiltr_;
    QToolButton* budowniczy_;
    TF_ParametryExportu* dialogEksportu_ = nullptr;
};
