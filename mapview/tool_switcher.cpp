/*
 * Builds a row of picture tiles from a fixed table of commands and turns the chosen tile into a
 * press of its ribbon button. The constructor makes one record per table row and tiles for the
 * shown ones; UstawPrzyciski then binds the records to buttons, and until that is done choosing a
 * tile runs nothing. FormShow starts the highlight at a button that is down, and the wheel moves
 * it. The choice reaches Wlacz by one of two ways, a click through cxImageClick or a plain hide
 * through FormHide, and poKliknieciu_ keeps one choice from running twice.
 */
#include "mapview/tool_switcher.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWheelEvent>

#include <utility>

namespace {

// Where the panels sit inside each other: the picture panel 4 pixels into
// the tile, the picture 3 into its panel.
constexpr int kRamkaKafelka = (TF_ZmianaTrybu::RozmiarKafelka - TF_ZmianaTrybu::RozmiarPaneluObrazka) / 2;
constexpr int kRamkaObrazka = (TF_ZmianaTrybu::RozmiarPaneluObrazka - TF_ZmianaTrybu::RozmiarObrazka) / 2;

// A magnifying glass over a dashed frame: zoom to a rectangle.
void RysujPowiekszenie(QPainter& p)
{
    p.setPen(QPen(QColor(90, 90, 90), 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(6, 6, 40, 34));
    // The handle goes first so that the lens covers its round end: the rim at 45 degrees lies at
    // 30 + 14 * 0.707, about 39.9, just where the line starts.
    p.setPen(QPen(QColor(40, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40, 40), QPointF(57, 57));
    p.setPen(QPen(QColor(30, 60, 120), 3));
    p.setBrush(QColor(200, 225, 255));
    p.drawEllipse(QPointF(30, 30), 14, 14);
    p.setPen(QPen(QColor(30, 60, 120), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(23, 30), QPointF(37, 30));
    p.drawLine(QPointF(30, 23), QPointF(30, 37));
}

// Four arrows from the centre: move the map.
void RysujPrzesuwanie(QPainter& p)
{
    p.setPen(QPen(QColor(30, 60, 120), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 10), QPointF(32, 54));
    p.drawLine(QPointF(10, 32), QPointF(54, 32));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 60, 120));
    for (int obrot = 0; obrot < 4; ++obrot) {
        // Each turn must start from the unturned painter; without save and restore the shifts and
        // angles would add up.
        p.save();
        p.translate(32, 32);
        p.rotate(90.0 * obrot);
        // The tip is given relative to the centre, so turn 0 puts it at (32, 4) and turn 1 at (60,
        // 32). The base at 17 from the centre overlaps the shaft, which reaches 22.
        const QPointF grot[] = {{0, -28}, {-9, -17}, {9, -17}};
        p.drawPolygon(grot, 3);
        p.restore();
    }
}

// A pointer over a marked object: select by point.
void RysujZaznaczanie(QPainter& p)
{
    p.setPen(QPen(QColor(200, 120, 0), 3));
    p.setBrush(QColor(255, 220, 120));
    p.drawRoundedRect(QRectF(6, 24, 34, 28), 4, 4);
    QPainterPath strzalka;
    strzalka.moveTo(28, 14);
    strzalka.lineTo(28, 54);
    strzalka.lineTo(37, 45);
    strzalka.lineTo(44, 59);
    strzalka.lineTo(50, 56);
    strzalka.lineTo(43, 42);
    strzalka.lineTo(55, 42);
    strzalka.closeSubpath();
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::white);
    p.drawPath(strzalka);
}

// The pictures of the tiles, by the tool's index; the ribbon has no
// pictures of its own to lend them.
QPixmap ObrazekFunkcji(int indeks)
{
    QPixmap obraz(TF_ZmianaTrybu::RozmiarObrazka, TF_ZmianaTrybu::RozmiarObrazka);
    // A new pixmap has undefined contents, so it is cleared before painting. An index without a
    // case below leaves the picture fully transparent.
    obraz.fill(Qt::transparent);
    QPainter p(&obraz);
    p.setRenderHint(QPainter::Antialiasing);
    switch (indeks) {
    case 0: RysujPowiekszenie(p); break;
    case 1: RysujPrzesuwanie(p); break;
    case 2: RysujZaznaczanie(p); break;
    default: break;
    }
    return obraz;
}

// A button is down while it is checked (a command with a down state) or
// held down.
bool Wcisniety(const QAbstractButton* przycisk) { return przycisk && (przycisk->isChecked() || przycisk->isDown()); }

} // namespace

const std::vector<TF_ZmianaTrybu::TOpisFunkcji>& TF_ZmianaTrybu::Funkcje()
{
    // The order of the rows matters: a row's number becomes the record's Indeks, the picture's tag
    // and the case in ObrazekFunkcji. A row put in front would shift the pictures to the wrong
    // commands.
    static const std::vector<TOpisFunkcji> funkcje = {
        {"A_Powieksz", true},          {"A_Przesuwanie", true},
        {"A_Zaznaczanie", true},       {"A_ZaznaczanieProstokatem", false},
        {"A_ZaznaczanieKolem", false}, {"A_ZaznaczenieWielokatem", false},
        {"A_Odznacz", false},          {"A_EdytujObiekt", false},
        {"A_EdytujAtrybuty", false},   {"A_ZakonczEdycje", false},
    };
    return funkcje;
}

TF_ZmianaTrybu::TF_ZmianaTrybu(QWidget* parent) : TGF_Form(parent), panelFull_(new QFrame(this))
{
    setObjectName("F_ZmianaTrybu");
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    // Shown while the middle button is held over the map: the map keeps
    // the keyboard and the mouse.
    setAttribute(Qt::WA_ShowWithoutActivating);
    panelFull_->setObjectName("Panel_Full");
    panelFull_->setFrameStyle(QFrame::NoFrame);
    auto* cale = new QHBoxLayout(this);
    cale->setContentsMargins(0, 0, 0, 0);
    cale->addWidget(panelFull_);
    const std::vector<TOpisFunkcji>& opisy = Funkcje();
    for (std::size_t i = 0; i < opisy.size(); ++i) {
        // Records live on the heap and are owned here, so the plain pointers that UtworzKafelki
        // stores in pokazane_ stay valid as long as funkcje_ holds them.
        auto f = std::make_unique<TFunkcjaSkrotu>();
        f->Indeks = static_cast<std::int32_t>(i);
        f->Pokazana = opisy[i].Pokazana;
        funkcje_.push_back(std::move(f));
    }
    UtworzKafelki();
}

TF_ZmianaTrybu::~TF_ZmianaTrybu() = default;

void TF_ZmianaTrybu::UtworzKafelki()
{
    auto* rzad = new QHBoxLayout(panelFull_);
    rzad->setContentsMargins(0, 0, 0, 0);
    rzad->setSpacing(0);
    for (const auto& f : funkcje_) {
        // A tool without a tile keeps null panel pointers, which is why code that touches the
        // panels walks pokazane_ and not funkcje_.
        if (!f->Pokazana)
            continue;
        pokazane_.push_back(f.get());
        f->PanelKafelka = new QFrame(panelFull_);
        f->PanelKafelka->setFixedSize(RozmiarKafelka, RozmiarKafelka);
        // Without this the Window colour that OdswiezKafelki sets for the highlight would not be
        // painted.
        f->PanelKafelka->setAutoFillBackground(true);
        f->PanelObrazka = new QFrame(f->PanelKafelka);
        f->PanelObrazka->setGeometry(kRamkaKafelka, kRamkaKafelka, RozmiarPaneluObrazka, RozmiarPaneluObrazka);
        f->Obrazek = new QLabel(f->PanelObrazka);
        f->Obrazek->setGeometry(kRamkaObrazka, kRamkaObrazka, RozmiarObrazka, RozmiarObrazka);
        f->Obrazek->setPixmap(ObrazekFunkcji(f->Indeks));
        // The tag is the index in the table, not the tile's position; the two part as soon as a
        // hidden tool stands before a shown one.
        f->Obrazek->setProperty("tag", f->Indeks);
        f->Obrazek->setContextMenuPolicy(Qt::NoContextMenu);
        // A QLabel has no click signal, so the form watches the picture's mouse events in
        // eventFilter.
        f->Obrazek->installEventFilter(this);
        rzad->addWidget(f->PanelKafelka);
    }
    rzad->addStretch(1);
    // Three tiles make a window of 234 x 78 pixels.
    setFixedSize(RozmiarKafelka * LiczbaKafelkow(), RozmiarKafelka);
    if (!pokazane_.empty())
        pozycja_ = 0;
    OdswiezKafelki();
}

void TF_ZmianaTrybu::UstawPrzyciski(const TSzukajPrzycisku& szukaj)
{
    const std::vector<TOpisFunkcji>& opisy = Funkcje();
    // Records and table rows share their index. An empty szukaj unbinds all tools.
    for (std::size_t i = 0; i < funkcje_.size(); ++i)
        funkcje_[i]->PrzyciskWstazki = szukaj ? szukaj(QString::fromLatin1(opisy[i].Akcja)) : nullptr;
    OdswiezKafelki();
}

TFunkcjaSkrotu* TF_ZmianaTrybu::FunkcjaKafelka(int pozycja) const
{
    return pozycja >= 0 && pozycja < LiczbaKafelkow() ? pokazane_[static_cast<std::size_t>(pozycja)] : nullptr;
}

// Takes the index in the table, so tools without a tile are found too: with three tiles, index 3
// gives a tool here while position 3 gives null in FunkcjaKafelka.
TFunkcjaSkrotu* TF_ZmianaTrybu::Funkcja(int indeks) const
{
    return indeks >= 0 && indeks < static_cast<int>(funkcje_.size()) ? funkcje_[static_cast<std::size_t>(indeks)].get()
                                                                     : nullptr;
}

void TF_ZmianaTrybu::CentrujNaOknieGlownym()
{
    const QWidget* glowne = parentWidget() ? parentWidget()->window() : nullptr;
    if (!glowne)
        return;
    QRect ramka = frameGeometry();
    ramka.moveCenter(glowne->frameGeometry().center());
    move(ramka.topLeft());
}

void TF_ZmianaTrybu::FormShow()
{
    TGF_Form::FormShow();
    CentrujNaOknieGlownym();
    // A click handled while the window is already hidden brings no hide event to clear the flag;
    // left set, it would swallow the choice made in this showing.
    poKliknieciu_ = false;
    // With several buttons down the last tile wins, so 0 and 2 give 2. With none down the
    // highlight stays where it was.
    for (int p = 0; p < LiczbaKafelkow(); ++p)
        if (Wcisniety(pokazane_[static_cast<std::size_t>(p)]->PrzyciskWstazki))
            pozycja_ = p;
    OdswiezKafelki();
}

void TF_ZmianaTrybu::Wlacz(const TFunkcjaSkrotu& funkcja)
{
    QAbstractButton* przycisk = funkcja.PrzyciskWstazki;
    if (!przycisk)
        return;
    // Only a QToolButton can carry a default action; for other buttons, or without an action,
    // there is no command to trigger and just the down state is set.
    const auto* narzedzie = qobject_cast<const QToolButton*>(przycisk);
    QAction* akcja = narzedzie ? narzedzie->defaultAction() : nullptr;
    if (!akcja) {
        if (przycisk->isCheckable())
            przycisk->setChecked(true);
        return;
    }
    // Triggering a disabled action does nothing, so the button is only marked as down and the
    // command does not run.
    if (!akcja->isEnabled()) {
        if (akcja->isCheckable())
            akcja->setChecked(true);
        return;
    }
    // The command reads its button as down; its trigger sets the down
    // state and runs it once.
    if (akcja->isCheckable()) {
        // Triggering a checkable action flips its state, so one that is already on would go off.
        // It is cleared first, and the trigger then flips it from false to true. The blocker keeps
        // listeners from seeing the false, and its scope must end before the trigger, whose
        // signals have to get out.
        const QSignalBlocker cicho(akcja);
        akcja->setChecked(false);
    }
    akcja->trigger();
}

void TF_ZmianaTrybu::cxImageClick(int tag)
{
    for (int p = 0; p < LiczbaKafelkow(); ++p) {
        const TFunkcjaSkrotu& f = *pokazane_[static_cast<std::size_t>(p)];
        // A tag that matches no tile runs nothing and leaves the highlight alone, yet the window
        // still closes.
        if (f.Indeks != tag)
            continue;
        Wlacz(f);
        pozycja_ = p;
        break;
    }
    OdswiezKafelki();
    // Must be set before hide(), which delivers the hide event at once and so reaches FormHide
    // before it returns.
    poKliknieciu_ = true;
    hide();
}

// The flag is read and cleared in one step, so a click silences just the one hide that follows it.
// Without tiles the position is -1, the lookup gives null and nothing runs.
void TF_ZmianaTrybu::FormHide()
{
    // The tool a click chose has run already.
    if (std::exchange(poKliknieciu_, false))
        return;
    if (const TFunkcjaSkrotu* f = FunkcjaKafelka(pozycja_))
        Wlacz(*f);
}

void TF_ZmianaTrybu::hideEvent(QHideEvent* event)
{
    TGF_Form::hideEvent(event);
    // Hidden by the window system (its owner minimised), the window chose
    // nothing.
    if (!event->spontaneous())
        FormHide();
}

void TF_ZmianaTrybu::FormMouseWheelUp()
{
    if (LiczbaKafelkow() == 0)
        return;
    // Wraps round: with three tiles, up from 0 goes to 2, and down from 2 goes back to 0.
    pozycja_ = pozycja_ <= 0 ? LiczbaKafelkow() - 1 : pozycja_ - 1;
    OdswiezKafelki();
}

void TF_ZmianaTrybu::FormMouseWheelDown()
{
    if (LiczbaKafelkow() == 0)
        return;
    pozycja_ = pozycja_ >= LiczbaKafelkow() - 1 ? 0 : pozycja_ + 1;
    OdswiezKafelki();
}

void TF_ZmianaTrybu::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // Only the sign counts, so one event moves one tile whether its delta is 120 or 15; a purely
    // sideways turn moves nothing.
    const int krok = event->angleDelta().y();
    if (krok > 0)
        FormMouseWheelUp();
    else if (krok < 0)
        FormMouseWheelDown();
}

bool TF_ZmianaTrybu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mysz = static_cast<QMouseEvent*>(event);
        const auto* obrazek = qobject_cast<QLabel*>(watched);
        // The release decides, and it must fall inside the picture: dragging off before letting go
        // cancels the click. Position and rect are both in the label's own coordinates.
        if (obrazek && mysz->button() == Qt::LeftButton && obrazek->rect().contains(mysz->position().toPoint())) {
            cxImageClick(obrazek->property("tag").toInt());
            return true;
        }
    }
    return TGF_Form::eventFilter(watched, event);
}

void TF_ZmianaTrybu::OdswiezKafelki()
{
    for (int p = 0; p < LiczbaKafelkow(); ++p) {
        const TFunkcjaSkrotu& f = *pokazane_[static_cast<std::size_t>(p)];
        // The bevel follows the ribbon button and the highlight follows pozycja_, so they can sit
        // on different tiles while the wheel is turned.
        if (Wcisniety(f.PrzyciskWstazki)) {
            f.PanelObrazka->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            f.PanelObrazka->setLineWidth(1);
        } else {
            f.PanelObrazka->setFrameStyle(QFrame::NoFrame);
        }
        // The tile's palette is copied and only its Window colour replaced, taken from the form's
        // palette so that it follows the form's colours.
        QPalette kolory = f.PanelKafelka->palette();
        kolory.setColor(QPalette::Window, palette().color(p == pozycja_ ? QPalette::Highlight : QPalette::Button));
        f.PanelKafelka->setPalette(kolory);
    }
    update();
}
