#pragma once
// The choice among several objects hit by one click of the point tool: a
// modal list of the hit objects by their description, each ticked as it is
// marked on the map now, and the uids the user left ticked. The map manager
// makes the window once and shows it at each such click.
#include <memory>

#include "model/base/int_lists.h"
#include "ui_base/base_forms.h"

class QAction;
class QListWidget;
class QToolBar;
class TWarstwaCollectionItem;

class TFListaObiektow : public TGF_Dialog {
    Q_OBJECT
public:
    explicit TFListaObiektow(QWidget* parent = nullptr);
    ~TFListaObiektow() override;

    // Set by the caller before each showing; neither is owned.
    TWarstwaCollectionItem* Warstwa = nullptr;
    UIntList::TIntList* Kandydaci = nullptr;
    // The ticked uids in list order, filled when the window closes, by
    // whichever button; the caller reads them after OK only.
    UIntList::TIntList& Wybrane() const { return *wybrane_; }

    QListWidget* cxCheckListBox_Obiekty() const { return lista_; }
    QToolBar* ToolBar1() const { return pasek_; }
    QAction* A_ZaznaczAll() const { return zaznaczAll_; }
    QAction* A_OdznaczAll() const { return odznaczAll_; }
    QAction* A_OdwrocZaznaczenie() const { return odwroc_; }

    void A_ZaznaczAllExecute();
    void A_OdznaczAllExecute();
    void A_OdwrocZaznaczenieExecute();

public slots:
    // Every way the window closes passes here.
    void done(int wynik) override;

protected:
    void FormShow() override;

private:
    // One item per hit that still has its object, carrying the object's uid.
    void WypelnijListe();
    void OdswiezAkcje();

    std::unique_ptr<UIntList::TIntList> wybrane_;
    QListWidget* lista_;
    QToolBar* pasek_;
    QAction* zaznaczAll_;
    QAction* odznaczAll_;
    QAction* odwroc_;
};
