#pragma once
// The layer manager: a three-column tree (name, activity, visualisation) of
// the open reports, their layers (the topmost first) and their defined
// sub-layers, with a marker icon per node drawn from the node's style. Its
// check boxes switch layers and sub-layers on and off, its toolbar switches
// all children of a node at once and expands or collapses everything. The
// expanded state lives in the model (reports and layers keep it), so that it
// survives a rebuild and is saved with the report. Nodes and the current
// object are kept by the model's identifiers, never by address: a node of a
// report closed since the last rebuild answers no object.
#include "ui_base/message_bus.h"

#include <QFrame>
#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TObjectCollectionItem;
class TPersistent;
class TRaportyCollection;

// The kind of the current object: none, report, layer, sub-layer.
enum TRodzajObiektu : int { roBrak = 0, roRaport = 1, roWarstwa = 2, roPodwarstwa = 3 };

class TFR_ManagerWarstw : public QFrame {
    Q_OBJECT
public:
    enum Kolumna { kNazwa = 0, kAktywnosc = 1, kWizualizacja = 2 };

    explicit TFR_ManagerWarstw(QWidget* parent = nullptr);

    // ---- state shared with the report tree window
    // The current report, layer or sub-layer; none once it is gone.
    TPersistent* AktualnyObiekt() const;
    void UstawAktualnyObiekt(TPersistent* obiekt);
    int RodzajAktualnego = roBrak;
    bool Zajety() const { return zajety_; }
    QTreeWidgetItem* WyroznionyWezel() const { return wyrozniony_; }

    void UstawRaporty(TRaportyCollection* raporty);
    void Odswiez();
    void ZapiszRozwiniecie();
    void UstawAktualnyZWezla(QTreeWidgetItem* wezel);
    // Switches a layer or sub-layer node's object; reports are not touched.
    void UstawAktywnosc(QTreeWidgetItem* wezel, bool wartosc);
    void UstawWysylanie(TWyslijKomunikat wyslij) { wyslij_ = std::move(wyslij); }
    // The map manager's current zoom ratio, for scale-dependent visibility.
    void UstawPowiekszenie(std::function<double()> powiekszenie) { powiekszenie_ = std::move(powiekszenie); }

    // The node's model object (none once it is gone) and its level (0
    // report, 1 layer, 2 sub-layer).
    static TPersistent* Obiekt(const QTreeWidgetItem* wezel);
    static int Poziom(const QTreeWidgetItem* wezel);

    // The visualisation picture's index for the layer (icon table below).
    static int IndeksWizualizacji(const class TWarstwaCollectionItem& warstwa);
    // The pictures of the visualisation column: 0 database layer, 1 point
    // map, 2 thematic map, 3 bar chart, 4 pie chart, 5 map file layer.
    static const std::vector<QImage>& ObrazyWizualizacji();
    // The marker pictures of the nodes: 0 the report icon, then one per
    // layer and sub-layer node in the order of the rebuild.
    const std::vector<QImage>& ObrazyZnacznikow() const { return znaczniki_; }

    QTreeWidget* cxTreeList_ManagerWarstw() const { return drzewo_; }
    QToolBar* ToolBar1() const { return pasek_; }
    QAction* A_AktywujAll() const { return aAktywuj_; }
    QAction* A_DeAktywujAll() const { return aDezaktywuj_; }
    QAction* A_OdwrocAktywnosc() const { return aOdwroc_; }
    QAction* A_RozwinAll() const { return aRozwin_; }
    QAction* A_ZwinAll() const { return aZwin_; }

    // Enables the toolbar's actions and sets their hints for the state.
    void AktualizujAkcje();
    // The bulk activity: 0 on, 1 off, 2 inverted, for the children of the
    // first selected node; one post to the map manager.
    void ZmienAktywnoscDzieci(int rodzaj);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RozwinWszystko(bool rozwin);
    QTreeWidgetItem* DodajWezel(QTreeWidgetItem* rodzic, TObjectCollectionItem* obiekt, const QString& tekst,
                                const QImage& znacznik, bool aktywny);
    void OznaczWyrozniony();
    void DopasujKolumny();

    TRaportyCollection* raporty_ = nullptr;
    std::uint64_t aktualny_ = 0; // the current object's identifier
    bool zajety_ = false;
    QTreeWidgetItem* wyrozniony_ = nullptr;
    TWyslijKomunikat wyslij_;
    std::function<double()> powiekszenie_;
    std::vector<QImage> znaczniki_;

    QToolBar* pasek_;
    QTreeWidget* drzewo_;
    QAction* aAktywuj_;
    QAction* aDezaktywuj_;
    QAction* aOdwroc_;
    QAction* aRozwin_;
    QAction* aZwin_;
};
