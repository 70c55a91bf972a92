/*
 * Shows reports, layers and sub-layers as a three-level tree and carries expansion and activity
 * back to the model. Nodes store object identifiers instead of pointers, so each use looks the
 * object up again and has to accept null. Odswiez() rebuilds the tree from scratch: it saves the
 * expansion state to the model, clears and refills the nodes, then finds the current object again
 * by its identifier. aktualny_, RodzajAktualnego and wyrozniony_ describe the current object, its
 * kind and its node. UstawRaporty() has to run before reports are shown, because it puts the
 * report icon at index 0 of znaczniki_.
 */
#include "shell/layer_manager_frame.h"

#include "maps/marker_bitmap.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/base/text_conversions.h"
#include "model/report/visualisation.h"

#include <QAction>
#include <QHeaderView>
#include <QPainter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The two roles are used on different columns: the object's identifier on the name, the picture's
// text on the visualisation.
constexpr int kRolaObiektu = Qt::UserRole;
constexpr int kRolaObrazuWizualizacji = Qt::UserRole + 1;
constexpr int kRozmiarIkony = 16;

QImage NowyObraz()
{
    QImage obraz(kRozmiarIkony, kRozmiarIkony, QImage::Format_ARGB32);
    // The pixels of a new QImage are undefined, so without this fill the parts left unpainted
    // would show random colours.
    obraz.fill(Qt::transparent);
    return obraz;
}

// The report icon: a sheet with a folded corner and three lines of text.
QImage ObrazRaportu()
{
    QImage obraz = NowyObraz();
    QPainter p(&obraz);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
    p.setPen(QColor(30, 90, 200));
    for (int y : {6, 8, 10, 12})
        p.drawLine(5, y, 11, y);
    return obraz;
}

// The order of the pictures is a contract with IndeksWizualizacji(), which returns positions in
// this list. A new picture belongs at the end, or the numbers there must change too.
std::vector<QImage> UtworzObrazyWizualizacji()
{
    std::vector<QImage> obrazy;
    { // 0: a database table
        QImage o = NowyObraz();
        QPainter p(&o);
        p.setPen(QColor(70, 70, 70));
        p.setBrush(QColor(235, 235, 200));
        p.drawEllipse(2, 1, 11, 4);
        p.drawRect(2, 3, 11, 10);
        p.drawEllipse(2, 11, 11, 4);
        obrazy.push_back(o);
    }
    { // 1: a point map
        QImage o = NowyObraz();
        QPainter p(&o);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        for (const QPoint& c : {QPoint(4, 4), QPoint(11, 6), QPoint(6, 11), QPoint(12, 12)})
            p.drawEllipse(c, 2, 2);
        obrazy.push_back(o);
    }
    { // 2: a thematic map, bands of a colour ramp
        QImage o = NowyObraz();
        QPainter p(&o);
        const QColor kolory[] = {QColor(255, 230, 150), QColor(250, 160, 60), QColor(210, 60, 30)};
        // Three bands of 4 pixels start at y 2, 6 and 10 and fill the rows 2 to 13 that the
        // outline then encloses.
        for (int i = 0; i < 3; ++i)
            p.fillRect(2, 2 + 4 * i, 12, 4, kolory[i]);
        p.setPen(QColor(70, 70, 70));
        p.drawRect(2, 2, 11, 11);
        obrazy.push_back(o);
    }
    { // 3: a bar chart
        QImage o = NowyObraz();
        QPainter p(&o);
        p.fillRect(2, 8, 3, 6, QColor(30, 90, 200));
        p.fillRect(6, 3, 3, 11, QColor(200, 30, 30));
        p.fillRect(10, 6, 3, 8, QColor(40, 160, 40));
        p.setPen(QColor(70, 70, 70));
        p.drawLine(1, 14, 14, 14);
        obrazy.push_back(o);
    }
    { // 4: a pie chart
        QImage o = NowyObraz();
        QPainter p(&o);
        p.setPen(QColor(70, 70, 70));
        p.setBrush(QColor(30, 90, 200));
        // Qt takes pie angles in sixteenths of a degree. The slices run from 90 to 290, from 290
        // to 390 (which is 30) and from 30 to 90, so their sweeps of 200, 100 and 60 close the
        // circle.
        p.drawPie(1, 1, 13, 13, 90 * 16, 200 * 16);
        p.setBrush(QColor(200, 30, 30));
        p.drawPie(1, 1, 13, 13, 290 * 16, 100 * 16);
        p.setBrush(QColor(40, 160, 40));
        p.drawPie(1, 1, 13, 13, 30 * 16, 60 * 16);
        obrazy.push_back(o);
    }
    { // 5: a map file
        QImage o = NowyObraz();
        QPainter p(&o);
        p.setPen(QColor(40, 110, 40));
        p.setBrush(QColor(170, 220, 160));
        p.drawPolygon(QPolygon({QPoint(2, 5), QPoint(7, 1), QPoint(13, 4), QPoint(12, 12), QPoint(5, 14)}));
        obrazy.push_back(o);
    }
    return obrazy;
}

// Makes the marker of a layer or sub-layer at icon size. Null styles are allowed: nothing is drawn
// on the bitmap then, and its image is still returned.
QImage ZnacznikStylu(const TKsztalty* ksztalty)
{
    TMarkerBitmap bitmapa(kRozmiarIkony, kRozmiarIkony);
    if (ksztalty)
        bitmapa.RysujZnacznikWarstwy(*ksztalty);
    QImage obraz = bitmapa.Przezroczysty();
    // Keeping the proportions can leave one side shorter than the icon: a 32 x 16 image becomes 16
    // x 8.
    if (obraz.size() != QSize(kRozmiarIkony, kRozmiarIkony))
        obraz = obraz.scaled(kRozmiarIkony, kRozmiarIkony, Qt::KeepAspectRatio);
    return obraz;
}

QString Tekst(const std::string& tekst) { return QString::fromStdString(tekst); }

} // namespace

TFR_ManagerWarstw::TFR_ManagerWarstw(QWidget* parent) : QFrame(parent)
{
    setObjectName("FR_ManagerWarstw");
    pasek_ = new QToolBar(this);
    pasek_->setObjectName("ToolBar1");
    pasek_->setIconSize(QSize(16, 16));
    // Each action has the frame as its parent, so it is deleted together with the frame.
    const auto akcja = [&](const char* nazwa, const char* opis) {
        auto* a = new QAction(QString::fromUtf8(opis), this);
        a->setObjectName(nazwa);
        return a;
    };
    aAktywuj_ = akcja("A_AktywujAll", "Aktywuj pozycje");
    aDezaktywuj_ = akcja("A_DeAktywujAll", "Dezaktywuj pozycje");
    aOdwroc_ = akcja("A_OdwrocAktywnosc", "Odwróć aktywność pozycji");
    aRozwin_ = akcja("A_RozwinAll", "Rozwiń wszystko");
    aZwin_ = akcja("A_ZwinAll", "Zwiń wszystko");
    aZwin_->setToolTip(QString::fromUtf8("Umożliwia zwinięcie wszystkich warstw i podwarstw do listy raportów."));
    aRozwin_->setToolTip(QString::fromUtf8("Umożliwia rozwinięcie wszystkich raportów, warstw i podwarstw."));
    pasek_->addAction(aAktywuj_);
    pasek_->addAction(aDezaktywuj_);
    pasek_->addAction(aOdwroc_);
    pasek_->addSeparator();
    pasek_->addAction(aRozwin_);
    pasek_->addAction(aZwin_);

    drzewo_ = new QTreeWidget(this);
    drzewo_->setObjectName("cxTreeList_ManagerWarstw");
    drzewo_->setColumnCount(3);
    drzewo_->setHeaderLabels({"Nazwa", "Aktyw.", "Wiz."});
    drzewo_->setIconSize(QSize(kRozmiarIkony, kRozmiarIkony));
    drzewo_->setColumnWidth(kAktywnosc, 46);
    drzewo_->setColumnWidth(kWizualizacja, 36);
    // The spare width belongs to the names, which DopasujKolumny() sizes; a stretching last
    // section would take it for the visualisation column.
    drzewo_->header()->setStretchLastSection(false);
    drzewo_->setSelectionMode(QAbstractItemView::SingleSelection);
    drzewo_->setMouseTracking(true);

    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);
    uklad->addWidget(pasek_);
    uklad->addWidget(drzewo_, 1);

    // Opening or closing a node changes which names are visible, and with them the width the name
    // column needs.
    connect(drzewo_, &QTreeWidget::itemExpanded, this, &TFR_ManagerWarstw::DopasujKolumny);
    connect(drzewo_, &QTreeWidget::itemCollapsed, this, &TFR_ManagerWarstw::DopasujKolumny);
    // The argument picks the operation for the children: 0 checks them, 1 clears them and 2
    // inverts each one.
    connect(aAktywuj_, &QAction::triggered, this, [this] { ZmienAktywnoscDzieci(0); });
    connect(aDezaktywuj_, &QAction::triggered, this, [this] { ZmienAktywnoscDzieci(1); });
    connect(aOdwroc_, &QAction::triggered, this, [this] { ZmienAktywnoscDzieci(2); });
    connect(aRozwin_, &QAction::triggered, this, [this] { RozwinWszystko(true); });
    connect(aZwin_, &QAction::triggered, this, [this] { RozwinWszystko(false); });
    connect(drzewo_, &QTreeWidget::itemSelectionChanged, this, [this] { AktualizujAkcje(); });
    // Nothing is selected yet, so this first call leaves the three activity actions disabled.
    AktualizujAkcje();
}

namespace {

// Gives 0 for null and for an object that is not a collection item; the rest of the class reads 0
// as no object.
std::uint64_t IdentyfikatorObiektu(const TPersistent* obiekt)
{
    const auto* element = dynamic_cast<const TObjectCollectionItem*>(obiekt);
    return element ? element->Identyfikator() : 0;
}

} // namespace

// Looks the object up by the identifier kept in the node. The result is null for a null node and
// for an object that no longer exists, so callers have to test it.
TPersistent* TFR_ManagerWarstw::Obiekt(const QTreeWidgetItem* wezel)
{
    return wezel ? TObjectCollectionItem::ZIdentyfikatora(wezel->data(kNazwa, kRolaObiektu).toULongLong()) : nullptr;
}

TPersistent* TFR_ManagerWarstw::AktualnyObiekt() const { return TObjectCollectionItem::ZIdentyfikatora(aktualny_); }

// Stores the identifier alone; the node is found and highlighted by the next Odswiez().
void TFR_ManagerWarstw::UstawAktualnyObiekt(TPersistent* obiekt) { aktualny_ = IdentyfikatorObiektu(obiekt); }

// Counts the steps up to the root: a report gives 0, a layer 1, a sub-layer 2 and a null node -1.
int TFR_ManagerWarstw::Poziom(const QTreeWidgetItem* wezel)
{
    int poziom = -1;
    for (; wezel; wezel = wezel->parent())
        ++poziom;
    return poziom;
}

const std::vector<QImage>& TFR_ManagerWarstw::ObrazyWizualizacji()
{
    // The pictures are painted once, on the first call, and shared from then on.
    static const std::vector<QImage> obrazy = UtworzObrazyWizualizacji();
    return obrazy;
}

// Picks one picture for a layer whose form may have several kinds, so the order of the tests is
// the priority. A form that is both thematic and point gives 2, not 1. The data source decides
// only when none of the four kinds is present.
int TFR_ManagerWarstw::IndeksWizualizacji(const TWarstwaCollectionItem& warstwa)
{
    const TFormaWizualizacji* forma = warstwa.GetFormaWizualizacji();
    if (forma && forma->Ma(twTematyczna))
        return 2;
    if (forma && forma->Ma(twWykresSlupkowy))
        return 3;
    if (forma && forma->Ma(twWykresCiastkowy))
        return 4;
    if (forma && forma->Ma(twPunktowa))
        return 1;
    const TZrodloDanych* zrodlo = warstwa.GetZrodloDanych();
    return zrodlo && zrodlo->GetTypZrodlaDanych() == tzMapa ? 5 : 0;
}

// Changes the source without touching the tree, which keeps its old nodes until Odswiez(). The
// identifier in aktualny_ is kept too, so the next rebuild can look for the same object.
void TFR_ManagerWarstw::UstawRaporty(TRaportyCollection* raporty)
{
    raporty_ = raporty;
    zajety_ = false;
    znaczniki_.clear();
    znaczniki_.push_back(ObrazRaportu());
    // The pointer is dropped here, so no node counts as highlighted until a rebuild finds one.
    wyrozniony_ = nullptr;
}

QTreeWidgetItem* TFR_ManagerWarstw::DodajWezel(QTreeWidgetItem* rodzic, TObjectCollectionItem* obiekt,
                                               const QString& tekst, const QImage& znacznik, bool aktywny)
{
    // The constructor appends the node to its parent, or to the tree as a top-level node, and
    // hands over ownership. The order of the calls is therefore the order on screen.
    auto* wezel = rodzic ? new QTreeWidgetItem(rodzic) : new QTreeWidgetItem(drzewo_);
    wezel->setText(kNazwa, tekst);
    wezel->setData(kNazwa, kRolaObiektu, QVariant::fromValue<qulonglong>(obiekt->Identyfikator()));
    wezel->setIcon(kNazwa, QIcon(QPixmap::fromImage(znacznik)));
    wezel->setFlags(wezel->flags() | Qt::ItemIsUserCheckable);
    wezel->setCheckState(kAktywnosc, aktywny ? Qt::Checked : Qt::Unchecked);
    // Every rebuild makes new nodes, so the highlighted one is recognised by its object's
    // identifier. An identifier of 0 means that nothing is current and must not match.
    if (aktualny_ != 0 && obiekt->Identyfikator() == aktualny_)
        wyrozniony_ = wezel;
    return wezel;
}

void TFR_ManagerWarstw::Odswiez()
{
    if (!raporty_ || raporty_->Count() == 0) {
        // Nothing open: nothing to show, nothing current.
        const QSignalBlocker blokada(drzewo_);
        drzewo_->clear();
        wyrozniony_ = nullptr;
        aktualny_ = 0;
        RodzajAktualnego = roBrak;
        // The blocked tree sends no selection signal for the clearing, so the actions have to be
        // updated by a direct call.
        AktualizujAkcje();
        return;
    }
    zajety_ = true;
    // This has to come before clear(), because what the user has opened or closed since the last
    // rebuild is known only to the nodes.
    ZapiszRozwiniecie();
    {
        // Filling the tree would otherwise emit signals for each change and, through itemExpanded,
        // fit the columns again and again on a half-built tree.
        const QSignalBlocker blokada(drzewo_);
        drzewo_->setUpdatesEnabled(false);
        drzewo_->clear();
        // clear() has just deleted the nodes, so the old pointer must not survive it.
        wyrozniony_ = nullptr;
        // Keeps the report icon at index 0 and discards the markers of the previous build, which
        // are added again below.
        znaczniki_.resize(1);
        const std::vector<QImage>& wizualizacje = ObrazyWizualizacji();
        for (int r = 0; r < raporty_->Count(); ++r) {
            TRaportCollectionItem* raport = raporty_->PobierzRaport(r);
            QTreeWidgetItem* wezelRaportu = DodajWezel(nullptr, raport, Tekst(raport->Nazwa), znaczniki_[0], true);
            wezelRaportu->setToolTip(kNazwa, "Raport: \"" + Tekst(raport->Nazwa) + "\"");
            TWarstwaCollection* warstwy = raport->GetWarstwy();
            // Layers are added from last to first, so the last one in the collection stands on
            // top: layers 0, 1, 2 appear as 2, 1, 0. Sub-layers keep the order of their
            // collection.
            for (int w = warstwy->Count() - 1; w >= 0; --w) {
                TWarstwaCollectionItem* warstwa = warstwy->PobierzWarstwe(w);
                znaczniki_.push_back(ZnacznikStylu(warstwa->GetKsztalty()));
                QTreeWidgetItem* wezelWarstwy = DodajWezel(wezelRaportu, warstwa, Tekst(warstwa->GetNazwa()),
                                                           znaczniki_.back(), warstwa->GetAktywna());
                wezelWarstwy->setToolTip(kNazwa, "Warstwa: \"" + Tekst(warstwa->GetNazwa()) + "\"");
                const int indeks = IndeksWizualizacji(*warstwa);
                wezelWarstwy->setIcon(kWizualizacja, QIcon(QPixmap::fromImage(wizualizacje[size_t(indeks)])));
                wezelWarstwy->setData(kWizualizacja, kRolaObrazuWizualizacji,
                                      QByteArray::fromStdString(ObrazZListyJakoTekst(wizualizacje, indeks)));
                if (warstwa->BladLadowania)
                    wezelWarstwy->setForeground(kNazwa, Qt::red);
                TPodWarstwaCollection* podwarstwy = warstwa->GetPodWarstwy();
                for (int p = 0; p < podwarstwy->Count(); ++p) {
                    TPodWarstwaCollectionItem* podwarstwa = podwarstwy->PobierzPodwarstwe(p);
                    znaczniki_.push_back(ZnacznikStylu(podwarstwa->GetKsztalty()));
                    QTreeWidgetItem* wezel = DodajWezel(wezelWarstwy, podwarstwa, Tekst(podwarstwa->Opis),
                                                        znaczniki_.back(), podwarstwa->GetAktywna());
                    wezel->setToolTip(kNazwa, "Podwarstwa: \"" + Tekst(podwarstwa->Nazwa) + "\"");
                }
                // ZapiszRozwiniecie() has just written the state of the old nodes to the model, so
                // reading it here carries that state over the rebuild.
                wezelWarstwy->setExpanded(warstwa->GetRozwinieteNaDrzewku());
            }
            wezelRaportu->setExpanded(raport->RozwinieteNaDrzewku);
        }
        drzewo_->setUpdatesEnabled(true);
    }
    if (wyrozniony_) {
        // Opens every ancestor, so that the current node can be seen even when its report or layer
        // was saved as closed.
        for (QTreeWidgetItem* p = wyrozniony_->parent(); p; p = p->parent())
            p->setExpanded(true);
        // zajety_ is still true while the ancestors open, but already false when the selection
        // below emits its signals.
        zajety_ = false;
        drzewo_->setCurrentItem(wyrozniony_);
        wyrozniony_->setSelected(true);
        wyrozniony_->setExpanded(true);
    } else {
        // No node matched, so the object that was current is not in these reports any more and is
        // forgotten together with its kind.
        aktualny_ = 0;
        RodzajAktualnego = roBrak;
    }
    zajety_ = false;
    OznaczWyrozniony();
    AktualizujAkcje();
    // The widths come after the highlighting because a bold name is wider and the size hint uses
    // the font just set.
    DopasujKolumny();
}

void TFR_ManagerWarstw::ZapiszRozwiniecie()
{
    // The tree may still show a report that was closed since it was built
    // (closing posts the rebuild that calls this): its nodes answer no
    // object any more.
    if (!raporty_)
        return;
    for (int r = 0; r < drzewo_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* wezelRaportu = drzewo_->topLevelItem(r);
        auto* raport = dynamic_cast<TRaportCollectionItem*>(Obiekt(wezelRaportu));
        // After UstawRaporty() the tree can still show reports of the previous collection. The
        // state of their nodes is not written.
        if (!raport || raport->GetCollection() != raporty_)
            continue;
        // A node without children cannot be expanded: it keeps what the
        // model says, so that merely showing a report does not change it.
        if (wezelRaportu->childCount() > 0)
            raport->RozwinieteNaDrzewku = wezelRaportu->isExpanded();
        for (int w = 0; w < wezelRaportu->childCount(); ++w) {
            QTreeWidgetItem* wezelWarstwy = wezelRaportu->child(w);
            auto* warstwa = dynamic_cast<TWarstwaCollectionItem*>(Obiekt(wezelWarstwy));
            // The layer must still belong to this report, and the rule about nodes without
            // children applies here as well. Sub-layers have no expansion state to save.
            if (warstwa && warstwa->GetCollection() == raport->GetWarstwy() && wezelWarstwy->childCount() > 0)
                warstwa->SetRozwinieteNaDrzewku(wezelWarstwy->isExpanded());
        }
    }
}

// Makes the given node the current one and moves the bold font to it. A null node changes nothing,
// so the previous object stays current.
void TFR_ManagerWarstw::UstawAktualnyZWezla(QTreeWidgetItem* wezel)
{
    if (!wezel)
        return;
    const int poziom = Poziom(wezel);
    // The kinds are the levels shifted by one: level 0 gives 1, level 1 gives 2 and level 2 gives
    // 3. Any deeper level would keep the old kind.
    if (poziom >= 0 && poziom <= 2)
        RodzajAktualnego = poziom + 1;
    // Going through the object instead of copying the node's number gives 0 when the object no
    // longer exists.
    aktualny_ = IdentyfikatorObiektu(Obiekt(wezel));
    wyrozniony_ = wezel;
    OznaczWyrozniony();
}

// Writes an activity value to the object behind a node. The level tells which class the object
// has, which is what the static casts rely on; a report, at level 0, is left alone.
void TFR_ManagerWarstw::UstawAktywnosc(QTreeWidgetItem* wezel, bool wartosc)
{
    const int poziom = Poziom(wezel);
    if (poziom == 1) {
        auto* warstwa = static_cast<TWarstwaCollectionItem*>(Obiekt(wezel));
        // An unchanged value is not set again, which also spares the visibility calculation.
        if (warstwa && warstwa->GetAktywna() != wartosc) {
            warstwa->SetAktywna(wartosc);
            // The visibility of a layer depends on the zoom as well, so it is worked out again
            // after the switch. Without a zoom function 1.0 is used.
            warstwa->UstawWidocznoscWgPowiekszenia(powiekszenie_ ? powiekszenie_() : 1.0);
        }
    } else if (poziom == 2) {
        auto* podwarstwa = static_cast<TPodWarstwaCollectionItem*>(Obiekt(wezel));
        if (podwarstwa && podwarstwa->GetAktywna() != wartosc)
            podwarstwa->SetAktywna(wartosc);
    }
}

void TFR_ManagerWarstw::ZmienAktywnoscDzieci(int rodzaj)
{
    // Refreshing the actions first makes the test below use the current selection, whichever way
    // this method was called.
    AktualizujAkcje();
    if (!aAktywuj_->isEnabled())
        return;
    const QList<QTreeWidgetItem*> wybrane = drzewo_->selectedItems();
    if (wybrane.isEmpty())
        return;
    QTreeWidgetItem* wezel = wybrane.first();
    {
        // The model is updated directly in the loop, so the tree's own change signals are held
        // back and one message after the loop stands for all children.
        const QSignalBlocker blokada(drzewo_);
        for (int i = 0; i < wezel->childCount(); ++i) {
            QTreeWidgetItem* dziecko = wezel->child(i);
            const bool teraz = dziecko->checkState(kAktywnosc) == Qt::Checked;
            // Inverting works on each child separately: checked, clear, checked becomes clear,
            // checked, clear.
            const bool wartosc = rodzaj == 0 ? true : rodzaj == 1 ? false : !teraz;
            dziecko->setCheckState(kAktywnosc, wartosc ? Qt::Checked : Qt::Unchecked);
            UstawAktywnosc(dziecko, wartosc);
        }
    }
    // Sent once for the whole operation, even if every child already had the wanted value.
    if (wyslij_)
        wyslij_(TOdbiorcyKomunikatu::FromBits(posty::AktywnoscWszystkichWarstw.flagi),
                posty::AktywnoscWszystkichWarstw.kod);
}

void TFR_ManagerWarstw::AktualizujAkcje()
{
    const QList<QTreeWidgetItem*> wybrane = drzewo_->selectedItems();
    // The activity actions work on children, so they need a report or layer as the current kind
    // and a selected node that has at least one child.
    const bool wlaczone = (RodzajAktualnego == roRaport || RodzajAktualnego == roWarstwa) && !wybrane.isEmpty() &&
                          wybrane.first()->childCount() > 0;
    struct Podpowiedz {
        QAction* akcja;
        const char* raport;
        const char* warstwa;
    };
    const Podpowiedz podpowiedzi[] = {
        {aAktywuj_, "Umożliwia aktywowanie wszystkich warstw aktywnego raportu.",
         "Umożliwia aktywowanie wszystkich podwarstw aktywnej warstwy."},
        {aDezaktywuj_, "Umożliwia dezaktywowanie wszystkich warstw aktywnego raportu.",
         "Umożliwia dezaktywowanie wszystkich podwarstw aktywnej warstwy."},
        {aOdwroc_, "Umożliwia odwrócenie aktywności wszystkich warstw aktywnego raportu.",
         "Umożliwia odwrócenie aktywności wszystkich podwarstw aktywnej warstwy."},
    };
    for (const Podpowiedz& p : podpowiedzi) {
        p.akcja->setEnabled(wlaczone);
        // The same action acts on layers under a report and on sub-layers under a layer, so its
        // hint follows the current kind and is empty for other kinds.
        p.akcja->setToolTip(RodzajAktualnego == roRaport    ? QString::fromUtf8(p.raport)
                            : RodzajAktualnego == roWarstwa ? QString::fromUtf8(p.warstwa)
                                                            : QString());
    }
    // Expanding and collapsing everything is offered from two reports up; with one report or none
    // both actions are disabled.
    const bool wiele = raporty_ && raporty_->Count() > 1;
    aRozwin_->setEnabled(wiele);
    aZwin_->setEnabled(wiele);
}

void TFR_ManagerWarstw::RozwinWszystko(bool rozwin)
{
    if (rozwin)
        drzewo_->expandAll();
    else
        drzewo_->collapseAll();
    // The invisible root: no object is current and no node is highlighted;
    // the kind stays.
    aktualny_ = 0;
    wyrozniony_ = nullptr;
    OznaczWyrozniony();
}

// Sets the font of every node, so the previous bold one is cleared without being remembered. When
// wyrozniony_ is null no node matches and all become plain.
void TFR_ManagerWarstw::OznaczWyrozniony()
{
    QTreeWidgetItemIterator it(drzewo_);
    for (; *it; ++it) {
        QFont font = (*it)->font(kNazwa);
        font.setBold(*it == wyrozniony_);
        (*it)->setFont(kNazwa, font);
    }
}

void TFR_ManagerWarstw::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The width left for the names changes with the frame, so it is shared out again.
    DopasujKolumny();
}

void TFR_ManagerWarstw::DopasujKolumny()
{
    // The names are read whole: the column takes the room beside the other
    // two, and never less than its widest name needs (the window may still
    // be small while a report of the command line fills it).
    const int miejsce =
        drzewo_->viewport()->width() - drzewo_->columnWidth(kAktywnosc) - drzewo_->columnWidth(kWizualizacja);
    // QTreeView declares this method protected while QAbstractItemView has it public, so the call
    // goes through the base class; being virtual, it still runs the tree's version.
    const int tresc = static_cast<const QAbstractItemView*>(drzewo_)->sizeHintForColumn(kNazwa);
    // With a viewport of 300 and side columns of 46 and 36, 218 is left: a widest name of 150
    // gives 218 and one of 250 gives 250. The 40 keeps the column usable when both values are
    // small or negative.
    drzewo_->setColumnWidth(kNazwa, std::max({miejsce, tresc, 40}));
}
