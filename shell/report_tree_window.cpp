/*
 * Keeps one current object, a report, layer or sub-layer, in step between the tree frame, the map
 * and the rest of the program. The object is held as an identifier with its kind, and
 * PrzekazDoRamki and PobierzZRamki copy the pair to and from the frame. A selection change updates
 * the pair, then the map, then sends a message; a ticked box changes the model and sends its own.
 * Flags keep the window's own box changes from coming back as the user's, and put off a rebuild
 * while a node is still changing.
 */
#include "shell/report_tree_window.h"

#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"

#include <QAction>
#include <QEvent>
#include <QMetaObject>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The plug-in modules' message: the report tree's selection changed.
constexpr int kKomunikatWyborWDrzewie = 1126;

// The report is found as the owner of the layer's collection. A layer outside a collection, or one
// whose collection has an owner of another type, answers null.
TRaportCollectionItem* RaportWarstwy(const TWarstwaCollectionItem* warstwa)
{
    if (!warstwa || !warstwa->GetCollection())
        return nullptr;
    return dynamic_cast<TRaportCollectionItem*>(warstwa->GetCollection()->GetOwner());
}

} // namespace

TF_RaportyTree::TF_RaportyTree(QAction* akcjaPokaz, QWidget* parent) : TGF_Form(parent), akcjaPokaz_(akcjaPokaz)
{
    setObjectName("F_RaportyTree");
    setWindowTitle(QString::fromUtf8("Drzewo raportów"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setModal(false);
    frame_ = new TFR_ManagerWarstw(this);
    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(frame_);
    resize(260, 420);
    PrzekazDoRamki();

    // The signals are connected last, so filling the frame above does not reach the handlers.
    QTreeWidget* drzewo = frame_->cxTreeList_ManagerWarstw();
    connect(drzewo, &QTreeWidget::itemSelectionChanged, this, &TF_RaportyTree::WyborZmieniony);
    connect(drzewo, &QTreeWidget::itemChanged, this, &TF_RaportyTree::AktywnoscZmieniona);
}

void TF_RaportyTree::UstawWysylanie(TWyslijKomunikat wyslij)
{
    // Copied here first, because the next line moves the parameter away.
    wyslij_ = wyslij;
    frame_->UstawWysylanie(std::move(wyslij));
}

void TF_RaportyTree::UstawMape(TMapaDrzewa mapa)
{
    mapa_ = std::move(mapa);
    frame_->UstawPowiekszenie(mapa_.Powiekszenie);
}

void TF_RaportyTree::Wyslij(TPostKomunikatu post)
{
    if (wyslij_)
        wyslij_(TOdbiorcyKomunikatu::FromBits(post.flagi), post.kod);
}

// Looked up again at each call, so an object deleted meanwhile answers null instead of leaving a
// dangling pointer.
TPersistent* TF_RaportyTree::AktualnyObiekt() const { return TObjectCollectionItem::ZIdentyfikatora(aktualny_); }

TRaportCollectionItem* TF_RaportyTree::AktualnyRaport() const
{
    // The static casts rest on rodzaj_ matching the object behind aktualny_, so the two must be
    // set together. A sub-layer is resolved in two steps, to its layer and then to that layer's
    // report.
    switch (rodzaj_) {
    case roRaport: return static_cast<TRaportCollectionItem*>(AktualnyObiekt());
    case roWarstwa: return RaportWarstwy(static_cast<TWarstwaCollectionItem*>(AktualnyObiekt()));
    case roPodwarstwa: return RaportWarstwy(AktualnaWarstwa());
    default: return nullptr;
    }
}

TWarstwaCollectionItem* TF_RaportyTree::AktualnaWarstwa() const
{
    if (rodzaj_ == roWarstwa)
        return static_cast<TWarstwaCollectionItem*>(AktualnyObiekt());
    if (TPodWarstwaCollectionItem* podwarstwa = AktualnaPodWarstwa())
        return podwarstwa->PobierzWarstwe();
    return nullptr;
}

TPodWarstwaCollectionItem* TF_RaportyTree::AktualnaPodWarstwa() const
{
    return rodzaj_ == roPodwarstwa ? static_cast<TPodWarstwaCollectionItem*>(AktualnyObiekt()) : nullptr;
}

void TF_RaportyTree::PrzekazDoRamki()
{
    frame_->UstawAktualnyObiekt(AktualnyObiekt());
    frame_->RodzajAktualnego = rodzaj_;
}

void TF_RaportyTree::PobierzZRamki()
{
    TPersistent* obiekt = frame_->AktualnyObiekt();
    // The identifier 0 stands for no current object.
    aktualny_ = obiekt ? static_cast<TObjectCollectionItem*>(obiekt)->Identyfikator() : 0;
    rodzaj_ = frame_->RodzajAktualnego;
}

void TF_RaportyTree::UstawAktualnyRaport(TRaportCollectionItem* raport)
{
    aktualny_ = raport ? raport->Identyfikator() : 0;
    rodzaj_ = raport ? roRaport : roBrak;
    PrzekazDoRamki();
}

void TF_RaportyTree::UstawAktualnaWarstwe(TWarstwaCollectionItem* warstwa)
{
    aktualny_ = warstwa ? warstwa->Identyfikator() : 0;
    rodzaj_ = roWarstwa;
    PrzekazDoRamki();
    if (mapa_.UstawAktualnaWarstwe)
        mapa_.UstawAktualnaWarstwe(warstwa);
}

void TF_RaportyTree::OdbierzKomunikat(std::uint8_t /*kod*/)
{
    // Qt is still inside the node whose box was clicked (its setData goes on
    // after our handler returns): rebuilding now would delete that node under
    // it. The handler rebuilds once it is done.
    if (wZmianieWezla_) {
        przebudowaCzeka_ = true;
        return;
    }
    // Cleared before the work, so a queued rebuild that runs later finds nothing left to do.
    przebudowaCzeka_ = false;
    PrzekazDoRamki();
    frame_->UstawRaporty(raporty_);
    frame_->Odswiez();
    // The frame may have settled on another object during its refresh, so its choice is read back.
    // If that object no longer exists, the first report becomes current.
    PobierzZRamki();
    if (!AktualnyObiekt() && raporty_ && raporty_->Count() > 0)
        UstawAktualnyRaport(raporty_->PobierzRaport(0));
}

void TF_RaportyTree::ZaznaczAktywnyRaport()
{
    QTreeWidget* drzewo = frame_->cxTreeList_ManagerWarstw();
    const QList<QTreeWidgetItem*> wybrane = drzewo->selectedItems();
    if (wybrane.isEmpty())
        return;
    QTreeWidgetItem* raport = wybrane.first();
    while (raport->parent())
        raport = raport->parent();
    // Without the blocker each setCheckState would emit itemChanged and enter AktywnoscZmieniona
    // as if the user had clicked. With a sub-layer of the third report selected, the third root is
    // ticked and the others unticked.
    const QSignalBlocker blokada(drzewo);
    for (int i = 0; i < drzewo->topLevelItemCount(); ++i) {
        QTreeWidgetItem* wezel = drzewo->topLevelItem(i);
        wezel->setCheckState(TFR_ManagerWarstw::kAktywnosc, wezel == raport ? Qt::Checked : Qt::Unchecked);
    }
}

void TF_RaportyTree::WyborZmieniony()
{
    const int liczba = raporty_ ? raporty_->Count() : 0;
    const int poprzednia = ostatniaLiczbaRaportow_;
    // Stored before the early return, so a signal that comes while the frame is busy still records
    // the count. If the reports went from 2 to 3 then, the user's next click compares 3 with 3 and
    // counts as a plain selection.
    ostatniaLiczbaRaportow_ = liczba;
    QTreeWidget* drzewo = frame_->cxTreeList_ManagerWarstw();
    const QList<QTreeWidgetItem*> wybrane = drzewo->selectedItems();
    if (frame_->Zajety() || wybrane.isEmpty())
        return;
    // The old report, layer and identifier are taken before PobierzZRamki overwrites them; the
    // comparisons below decide from them what to refresh.
    TRaportCollectionItem* raport0 = AktualnyRaport();
    TWarstwaCollectionItem* warstwa0 = AktualnaWarstwa();
    const std::uint64_t obiekt0 = aktualny_;
    // With a changed number of reports the selected node is not taken as the current object and no
    // message is sent; only the ticks and the map are brought up to date.
    if (liczba == poprzednia) {
        frame_->UstawAktualnyZWezla(wybrane.first());
        PobierzZRamki();
    }
    if (AktualnyRaport() != raport0 || liczba != poprzednia) {
        ZaznaczAktywnyRaport();
        if (mapa_.PokazRaport)
            mapa_.PokazRaport(AktualnyRaport(), raporty_);
    }
    // The message depends on how far the selection moved. Another report sends
    // WyborWDrzewieWszystko. A step from a layer to its own sub-layer keeps report and layer, so
    // it sends WyborWDrzewieOkno. A step to another layer of the same report tells the map first
    // and sends WyborWDrzewieDane.
    if (liczba == poprzednia && aktualny_ != obiekt0) {
        if (AktualnyRaport() != raport0) {
            Wyslij(posty::WyborWDrzewieWszystko);
        } else if (AktualnaWarstwa() == warstwa0) {
            Wyslij(posty::WyborWDrzewieOkno);
        } else {
            if (mapa_.UstawAktualnaWarstwe)
                mapa_.UstawAktualnaWarstwe(AktualnaWarstwa());
            Wyslij(posty::WyborWDrzewieDane);
        }
    }
    if (powiadomModuly_)
        powiadomModuly_(kKomunikatWyborWDrzewie, 0, 0);
}

void TF_RaportyTree::AktywnoscZmieniona(QTreeWidgetItem* wezel, int kolumna)
{
    if (kolumna != TFR_ManagerWarstw::kAktywnosc || frame_->Zajety() || zmianaAktywnosci_ || !wezel)
        return;
    if (frame_->cxTreeList_ManagerWarstw()->selectedItems().isEmpty())
        return;
    {
        // The rollback resets the flag even when ZmienAktywnosc throws; left set, it would put off
        // every later rebuild.
        const QScopedValueRollback<bool> wZmianie(wZmianieWezla_, true);
        ZmienAktywnosc(wezel);
    }
    // A rebuild asked for meanwhile waits for the event loop: by then the
    // node's own change has returned.
    if (przebudowaCzeka_)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again because another message may have caused the rebuild before this
                // queued call ran.
                if (przebudowaCzeka_)
                    OdbierzKomunikat(posty::ZmianaDokumentu.kod);
            },
            Qt::QueuedConnection);
}

void TF_RaportyTree::ZmienAktywnosc(QTreeWidgetItem* wezel)
{
    const bool wartosc = wezel->checkState(TFR_ManagerWarstw::kAktywnosc) == Qt::Checked;
    const int poziom = TFR_ManagerWarstw::Poziom(wezel);
    if (poziom == 0) {
        // A report cannot be switched off.
        zmianaAktywnosci_ = true;
        // Setting the box emits itemChanged at once, and zmianaAktywnosci_ makes the handler
        // ignore that nested call.
        wezel->setCheckState(TFR_ManagerWarstw::kAktywnosc, Qt::Checked);
        zmianaAktywnosci_ = false;
        return;
    }
    TPersistent* obiekt = TFR_ManagerWarstw::Obiekt(wezel);
    if (poziom == 1 && obiekt) {
        auto* warstwa = static_cast<TWarstwaCollectionItem*>(obiekt);
        warstwa->SetAktywna(wartosc);
        // A layer switched on whose data file was refused is read again
        // once the file changed: what it holds now is what the map shows.
        if (wartosc && warstwa->OdczytajPonownieGdyZmieniony())
            Wyslij(posty::ZmianaDokumentu);
        // Applied after the activity is set and any reread is done; without a map to ask, the
        // factor is 1.0.
        warstwa->UstawWidocznoscWgPowiekszenia(mapa_.Powiekszenie ? mapa_.Powiekszenie() : 1.0);
    } else if (poziom == 2 && obiekt) {
        static_cast<TPodWarstwaCollectionItem*>(obiekt)->SetAktywna(wartosc);
    } else {
        return;
    }
    // Reached only when a layer or sub-layer was really changed, since a report node, an unknown
    // level and a missing object have all returned above.
    Wyslij(posty::AktywnoscWarstwy);
}

void TF_RaportyTree::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        // An inactive window is drawn at 100 / 255.0, about 0.39 of full opacity, and an active
        // one at 1.0.
        alpha_ = isActiveWindow() ? 255 : 100;
        setWindowOpacity(alpha_ / 255.0);
        frame_->cxTreeList_ManagerWarstw()->viewport()->update();
    }
    TGF_Form::changeEvent(event);
}

void TF_RaportyTree::hideEvent(QHideEvent* event)
{
    // Unticks the action however the window came to be hidden, including by its close button.
    if (akcjaPokaz_)
        akcjaPokaz_->setChecked(false);
    TGF_Form::hideEvent(event);
}
