#include "mapview/object_list_window.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

#include "model/report/report_layer.h"
#include "model/report/visualisation.h"
#include "platform/variant.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

// The designed client area: the list's panel 238 high over the 29 high
// tool bar, over the button panel, 210 wide.
constexpr int kSzerokosc = 210;
constexpr int kWysokoscListy = 238;
constexpr int kWysokoscPaska = 29;
constexpr int kWysokoscPrzyciskow = 57;
constexpr int kRozmiarObrazka = 16;

// The tool bar's pictures, by their index: 0 every box empty, 1 the ticks
// turned over, 2 every box ticked.
QIcon ObrazekPaska(int indeks)
{
    QPixmap obraz(kRozmiarObrazka, kRozmiarObrazka);
    obraz.fill(Qt::transparent);
    QPainter p(&obraz);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pole(2.5, 2.5, 11, 11);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(pole);
    QPen znak(QColor(20, 110, 20), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (indeks == 1) {
        // Half of the box ticked, the other half empty.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 110, 20));
        const QPointF polowa[] = {{3, 13}, {13, 3}, {13, 13}};
        p.drawPolygon(polowa, 3);
    } else if (indeks == 2) {
        p.setPen(znak);
        const QPointF ptaszek[] = {{4.5, 8}, {7, 11}, {11.5, 4.5}};
        p.drawPolyline(ptaszek, 3);
    }
    p.end();
    return QIcon(obraz);
}

QAction* Akcja(QWidget& okno, const char* nazwa, const char* opis, const char* podpowiedz, const char* skrot,
               int obrazek)
{
    auto* a = new QAction(ObrazekPaska(obrazek), QString::fromUtf8(opis), &okno);
    a->setObjectName(QString::fromLatin1(nazwa));
    a->setToolTip(QString::fromUtf8(podpowiedz));
    a->setStatusTip(QString::fromUtf8(podpowiedz));
    a->setShortcut(QKeySequence(QString::fromLatin1(skrot)));
    // The shortcuts are the window's, whichever of its controls has the
    // focus; the list's own Ctrl+A gives way to them.
    a->setShortcutContext(Qt::WindowShortcut);
    a->setProperty("indeksObrazka", obrazek);
    okno.addAction(a);
    return a;
}

// The shape's text in the list: the description field's value, else the
// first field's; empty for none, a null or an empty value. The plain
// reading stands a number's null in as 0, so the raw value is read.
QString Opis(TWarstwaCollectionItem& warstwa, TGIS_LayerVector& gis, TGIS_Shape& shape)
{
    Variant wartosc;
    const TFormaWizualizacji* forma = warstwa.GetFormaWizualizacji();
    if (forma && !forma->GetPoleOpisu().empty())
        wartosc = shape.GetFieldEx(forma->GetPoleOpisu());
    else if (gis.FieldsCount() > 0)
        wartosc = shape.GetFieldExAt(0);
    if (wartosc.IsNull() || wartosc.IsEmpty())
        return {};
    return QString::fromStdString(VarToStr(wartosc));
}

void UstawWszystkie(QListWidget& lista, const std::function<Qt::CheckState(Qt::CheckState)>& nowy)
{
    for (int i = 0; i < lista.count(); ++i)
        lista.item(i)->setCheckState(nowy(lista.item(i)->checkState()));
}

} // namespace

TFListaObiektow::TFListaObiektow(QWidget* parent)
    : TGF_Dialog(parent), wybrane_(std::make_unique<UIntList::TIntList>()), lista_(new QListWidget(PanelGen2())),
      pasek_(new QToolBar(this))
{
    setObjectName("FListaObiektow");
    setWindowTitle(QString::fromUtf8("Wybór obiektów"));
    PanelGen2()->setFrameStyle(QFrame::NoFrame);
    auto* obszar = new QVBoxLayout(PanelGen2());
    obszar->setContentsMargins(5, 5, 5, 5);
    lista_->setObjectName("cxCheckListBox_Obiekty");
    lista_->setFrameStyle(QFrame::Box | QFrame::Plain);
    obszar->addWidget(lista_);

    pasek_->setObjectName("ToolBar1");
    pasek_->setFixedHeight(kWysokoscPaska);
    pasek_->setIconSize(QSize(kRozmiarObrazka, kRozmiarObrazka));
    pasek_->addSeparator();
    zaznaczAll_ = Akcja(*this, "A_ZaznaczAll", "Zaznacz wszystko", "Umożliwia zaznaczenie wszystkich obiektów z listy.",
                        "Ctrl+A", 2);
    odznaczAll_ = Akcja(*this, "A_OdznaczAll", "Odznacz wszystko", "Umożliwia odznaczenie wszystkich obiektów z listy.",
                        "Ctrl+R", 0);
    odwroc_ = Akcja(*this, "A_OdwrocZaznaczenie", "Odwróć zaznaczenie",
                    "Umożliwia odwrócenie zaznaczenia wszystkich obiektów z listy.", "Ctrl+I", 1);
    for (QAction* a : {zaznaczAll_, odznaczAll_, odwroc_})
        pasek_->addAction(a);
    // Between the list and the dialog's buttons.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, pasek_);
    connect(zaznaczAll_, &QAction::triggered, this, &TFListaObiektow::A_ZaznaczAllExecute);
    connect(odznaczAll_, &QAction::triggered, this, &TFListaObiektow::A_OdznaczAllExecute);
    connect(odwroc_, &QAction::triggered, this, &TFListaObiektow::A_OdwrocZaznaczenieExecute);
    resize(kSzerokosc, kWysokoscListy + kWysokoscPaska + kWysokoscPrzyciskow);
    OdswiezAkcje();
}

TFListaObiektow::~TFListaObiektow() = default;

void TFListaObiektow::FormShow()
{
    TGF_Dialog::FormShow();
    lista_->clear();
    if (Warstwa && Warstwa->PobierzWarstweGIS() && Kandydaci && Kandydaci->GetCount() > 0)
        WypelnijListe();
    OdswiezAkcje();
    lista_->setFocus();
}

void TFListaObiektow::WypelnijListe()
{
    TGIS_LayerVector& gis = *Warstwa->PobierzWarstweGIS();
    for (int i = 0; i < Kandydaci->GetCount(); ++i) {
        const auto uid = static_cast<std::int32_t>(Kandydaci->Get(i));
        TGIS_Shape* shape = gis.GetShape(uid);
        // A deleted object has nothing to show; its place in the list would
        // stand for the next uid.
        if (!shape || shape->IsDeleted)
            continue;
        auto* item = new QListWidgetItem(Opis(*Warstwa, gis, *shape), lista_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(shape->IsSelected ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, uid);
    }
}

void TFListaObiektow::done(int wynik)
{
    wybrane_->Clear();
    for (int i = 0; i < lista_->count(); ++i)
        if (lista_->item(i)->checkState() == Qt::Checked)
            wybrane_->Add(lista_->item(i)->data(Qt::UserRole).toInt());
    TGF_Dialog::done(wynik);
}

void TFListaObiektow::OdswiezAkcje()
{
    const bool saElementy = lista_->count() > 0;
    for (QAction* a : {zaznaczAll_, odznaczAll_, odwroc_})
        a->setEnabled(saElementy);
}

void TFListaObiektow::A_ZaznaczAllExecute()
{
    UstawWszystkie(*lista_, [](Qt::CheckState) { return Qt::Checked; });
}

void TFListaObiektow::A_OdznaczAllExecute()
{
    UstawWszystkie(*lista_, [](Qt::CheckState) { return Qt::Unchecked; });
}

void TFListaObiektow::A_OdwrocZaznaczenieExecute()
{
    UstawWszystkie(*lista_, [](Qt::CheckState stan) { return stan == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
}
