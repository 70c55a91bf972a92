/*
 * Asks for the export format and its options and turns the controls into a TGridExportOptions. A
 * change of format runs Odswiez, which enables the controls that format uses; OK runs A_OKExecute,
 * which checks a text separator before closing, and Opcje reads the controls on demand. The
 * format's number links it all: it is the button id, the index into pozycje_ and the index into
 * the format table in Opcje.
 */
#include "shell/export_parameters_dialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/base/ui_services.h"

namespace {

constexpr const char* kDomyslnySeparator = ";";
// These numbers are positions in nazwy and in the formaty table of Opcje, so a reordering has to
// touch all of them.
constexpr int kTekstowy = 3;
constexpr int kExcel = 0;

} // namespace

TF_ParametryExportu::TF_ParametryExportu(QWidget* parent) : TGF_Dialog(parent)
{
    setObjectName("F_ParametryExportu");
    setWindowTitle("Parametry exportu");

    rodzaj_ = new QGroupBox(QString::fromUtf8("Exportuj do pliku w formacie:"), PanelGen2());
    rodzaj_->setObjectName("RG_RodzajEksportu");
    grupa_ = new QButtonGroup(this);
    auto* pozycjeUklad = new QVBoxLayout(rodzaj_);
    const char* nazwy[] = {"Excel", "HTML", "XML", "tekstowym"};
    for (int i = 0; i < 4; ++i) {
        pozycje_[i] = new QRadioButton(QString::fromUtf8(nazwy[i]), rodzaj_);
        grupa_->addButton(pozycje_[i], i);
        pozycjeUklad->addWidget(pozycje_[i]);
    }
    pozycje_[kExcel]->setChecked(true);

    tylkoZaznaczone_ = new QCheckBox(QString::fromUtf8("Exportuj tylko zaznaczone"), PanelGen2());
    tylkoZaznaczone_->setObjectName("CB_TylkoZaznaczone");
    zwiniete_ = new QCheckBox(QString::fromUtf8("Nie eksportuj zwiniętych wierszy"), PanelGen2());
    zwiniete_->setObjectName("CB_ZwinieteWiersze");
    aNatywne_ = new QAction(QString::fromUtf8("Użyj natywnych formatów"), this);
    aNatywne_->setObjectName("A_NatywneFormaty");
    aNatywne_->setCheckable(true);
    natywne_ = new QCheckBox(aNatywne_->text(), PanelGen2());
    natywne_->setObjectName("CB_NatywneFormaty");
    // The check box shows its action, as a bound control does.
    connect(natywne_, &QCheckBox::toggled, aNatywne_, &QAction::setChecked);
    // The two-way link does not loop, because toggled is emitted only when the state really
    // changes.
    connect(aNatywne_, &QAction::toggled, natywne_, &QCheckBox::setChecked);
    connect(aNatywne_, &QAction::changed, this, [this] { natywne_->setEnabled(aNatywne_->isEnabled()); });

    etykietaSeparatora_ = new QLabel(QString::fromUtf8("Użyj separatora:"), PanelGen2());
    etykietaSeparatora_->setObjectName("L_Separator");
    separator_ = new QLineEdit(QString::fromUtf8(kDomyslnySeparator), PanelGen2());
    separator_->setObjectName("E_Separator");
    // One character can still be several bytes in the UTF-8 string that Opcje and A_OKExecute make
    // of it.
    separator_->setMaxLength(1);
    connect(separator_, &QLineEdit::editingFinished, this, [this] {
        if (separator_->text().isEmpty())
            separator_->setText(QString::fromUtf8(kDomyslnySeparator));
    });
    connect(grupa_, &QButtonGroup::idClicked, this, [this] { Odswiez(); });
    // idClicked misses a setChecked from code, such as UstawRodzajEksportu; idToggled catches it.
    // A click may run Odswiez several times, which is harmless as it only sets states from the
    // current choice.
    connect(grupa_, &QButtonGroup::idToggled, this, [this] { Odswiez(); });

    auto* wierszSeparatora = new QHBoxLayout;
    wierszSeparatora->addWidget(etykietaSeparatora_);
    wierszSeparatora->addWidget(separator_);
    wierszSeparatora->addStretch(1);
    auto* uklad = new QVBoxLayout(PanelGen2());
    uklad->addWidget(rodzaj_);
    uklad->addWidget(tylkoZaznaczone_);
    uklad->addWidget(zwiniete_);
    uklad->addWidget(natywne_);
    uklad->addLayout(wierszSeparatora);
    uklad->addStretch(1);

    // A separator that cannot be written keeps the dialog open.
    disconnect(A_OK(), &QAction::triggered, this, nullptr);
    connect(A_OK(), &QAction::triggered, this, [this] { A_OKExecute(); });
    // Excel was checked before the signals were connected, so the first enabling has to be done by
    // hand.
    Odswiez();
}

// checkedId() is -1 when nothing is checked; that counts as 0, Excel, and keeps the index in Opcje
// valid.
int TF_ParametryExportu::RodzajEksportu() const { return std::max(0, grupa_->checkedId()); }

void TF_ParametryExportu::UstawRodzajEksportu(int i)
{
    if (i >= 0 && i < 4)
        pozycje_[i]->setChecked(true);
}

void TF_ParametryExportu::Odswiez()
{
    const bool tekst = RodzajEksportu() == kTekstowy;
    etykietaSeparatora_->setEnabled(tekst);
    separator_->setEnabled(tekst);
    aNatywne_->setEnabled(RodzajEksportu() == kExcel);
}

TGridExportOptions TF_ParametryExportu::Opcje() const
{
    TGridExportOptions o;
    const TGridExportFormat formaty[] = {TGridExportFormat::Excel, TGridExportFormat::Html, TGridExportFormat::Xml,
                                         TGridExportFormat::Text};
    o.Format = formaty[RodzajEksportu()];
    // A tick on the native formats survives a switch to HTML, merely disabled, so the format is
    // tested as well.
    o.NativeFormats = o.Format == TGridExportFormat::Excel && aNatywne_->isChecked();
    o.Separator = separator_->text().isEmpty() ? kDomyslnySeparator : separator_->text().toStdString();
    return o;
}

void TF_ParametryExportu::A_OKExecute()
{
    if (!A_OK()->isEnabled() || !A_OK()->isVisible())
        return;
    // OK can be triggered while the field still has focus, before editingFinished has put the
    // default back.
    if (separator_->text().isEmpty())
        separator_->setText(QString::fromUtf8(kDomyslnySeparator));
    if (RodzajEksportu() == kTekstowy) {
        const std::string problem = GridSeparatorProblem(separator_->text().toStdString());
        if (!problem.empty()) {
            PokazBlad(problem);
            return;
        }
    }
    done(mrOk);
}
