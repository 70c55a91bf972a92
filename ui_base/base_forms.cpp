#include "ui_base/base_forms.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Designed sizes: the bottom panel is 57 high and its 75 × 25 buttons stand
// 16 from its top, at fixed distances from its right edge.
constexpr int kWysokoscPanelu = 57;
constexpr int kPrzyciskSzer = 75;
constexpr int kPrzyciskWys = 25;
constexpr int kOdstepGorny = 16;

// PanelGen2 above PanelGen1, as both base dialogs have them.
TGF_PanelePrzyciskow ZbudujPanele(QDialog& form)
{
    TGF_PanelePrzyciskow p;
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    p.PanelGen2 = new QFrame(&form);
    p.PanelGen2->setObjectName("PanelGen2");
    p.PanelGen2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p.PanelGen2->setContentsMargins(5, 5, 5, 5);
    p.PanelGen1 = new QFrame(&form);
    p.PanelGen1->setObjectName("PanelGen1");
    p.PanelGen1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p.PanelGen1->setFixedHeight(kWysokoscPanelu);
    layout->addWidget(p.PanelGen2, 1);
    layout->addWidget(p.PanelGen1);
    return p;
}

// A button that runs the action and follows its caption, state and
// visibility.
QPushButton* PrzyciskAkcji(QWidget* parent, QAction* akcja, const char* nazwa)
{
    auto* b = new QPushButton(akcja->text(), parent);
    b->setObjectName(nazwa);
    b->setFixedSize(kPrzyciskSzer, kPrzyciskWys);
    QObject::connect(b, &QPushButton::clicked, akcja, &QAction::trigger);
    auto sync = [b, akcja] {
        b->setText(akcja->text());
        b->setEnabled(akcja->isEnabled());
        b->setVisible(akcja->isVisible());
    };
    QObject::connect(akcja, &QAction::changed, b, sync);
    sync();
    return b;
}

// The action closes the modal form with the result, when it is enabled and
// visible.
QAction* AkcjaZamykajaca(QDialog& form, const char* nazwa, const char* opis, TModalResult wynik)
{
    auto* a = new QAction(QString::fromUtf8(opis), &form);
    a->setObjectName(nazwa);
    QObject::connect(a, &QAction::triggered, &form, [&form, a, wynik] {
        if (a->isEnabled() && a->isVisible())
            form.done(wynik);
    });
    return a;
}

// Places are measured from the panel's outer edge, its bevel included.
void UstawMarginesy(QHBoxLayout& przyciski, const QFrame& panel, int odPrawej)
{
    const int bevel = panel.frameWidth();
    przyciski.setContentsMargins(0, kOdstepGorny - bevel, odPrawej - bevel,
                                 kWysokoscPanelu - kOdstepGorny - kPrzyciskWys - bevel);
}

bool JestEsc(const QKeyEvent* e) { return e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier; }

} // namespace

TGF_Form::TGF_Form(QWidget* parent) : QDialog(parent) { setWindowTitle("GF_Form"); }

void TGF_Form::CentrujNaEkranie()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TGF_Form::showEvent(QShowEvent* event)
{
    if (centruj_)
        CentrujNaEkranie();
    QDialog::showEvent(event);
    FormShow();
}

TGF_Dialog::TGF_Dialog(QWidget* parent) : TGF_Form(parent)
{
    setWindowTitle("Dialog");
    // A dialog border: a fixed size and no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    panele_ = ZbudujPanele(*this);
    aOk_ = AkcjaZamykajaca(*this, "A_OK", "&Ok", mrOk);
    aAnuluj_ = AkcjaZamykajaca(*this, "A_Anuluj", "&Anuluj", mrCancel);
    przyciskOk_ = PrzyciskAkcji(panele_.PanelGen1, aOk_, "cxButton2");
    przyciskAnuluj_ = PrzyciskAkcji(panele_.PanelGen1, aAnuluj_, "cxButton1");
    // In the designed 406 wide client area the buttons stand at 214 and 310
    // from the left, so they keep 117 and 21 from the right edge.
    auto* przyciski = new QHBoxLayout(panele_.PanelGen1);
    UstawMarginesy(*przyciski, *panele_.PanelGen1, 21);
    przyciski->setSpacing(310 - 214 - kPrzyciskSzer);
    przyciski->addStretch(1);
    przyciski->addWidget(przyciskOk_);
    przyciski->addWidget(przyciskAnuluj_);
    resize(406, 324);
    UstawCentrowanie(true);
}

void TGF_Dialog::reject() { done(mrCancel); }

void TGF_Dialog::keyPressEvent(QKeyEvent* event)
{
    if (JestEsc(event)) {
        aAnuluj_->trigger();
        return;
    }
    TGF_Form::keyPressEvent(event);
}

TGF_Info::TGF_Info(QWidget* parent) : TGF_Form(parent)
{
    setWindowTitle("Informacje");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    panele_ = ZbudujPanele(*this);
    aOk_ = AkcjaZamykajaca(*this, "A_OK", "&Ok", mrOk);
    przyciskOk_ = PrzyciskAkcji(panele_.PanelGen1, aOk_, "cxButton2");
    // At 254 from the left of the designed 344 wide area: 15 from the right.
    auto* przyciski = new QHBoxLayout(panele_.PanelGen1);
    UstawMarginesy(*przyciski, *panele_.PanelGen1, 344 - 254 - kPrzyciskSzer);
    przyciski->addStretch(1);
    przyciski->addWidget(przyciskOk_);
    resize(344, 282);
    UstawCentrowanie(true);
}

void TGF_Info::reject() { done(mrCancel); }

void TGF_Info::keyPressEvent(QKeyEvent* event)
{
    if (JestEsc(event)) {
        aOk_->trigger();
        return;
    }
    TGF_Form::keyPressEvent(event);
}

T_GFrame::T_GFrame(QWidget* parent) : QFrame(parent), panelFull_(new QFrame(this))
{
    panelFull_->setObjectName("Panel_Full");
    panelFull_->setFrameStyle(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panelFull_);
}

void T_GFrame::ZamknijZapytania()
{
    for (const auto& zamknij : zapytania_)
        zamknij();
}
