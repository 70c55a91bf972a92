/*
 * Builds the dialog entirely in code: two text fields, and an Ok and a cancel button that each
 * trigger an action of their own. A click, a triggered action and a rejected window all end in
 * done(), so the caller learns the outcome from the mrOk or mrCancel it returns.
 */
#include "printing/print_settings_dialog.h"

#include "ui_base/base_forms.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFDrukowanieUstawienia::TFDrukowanieUstawienia(QWidget* parent) : QDialog(parent)
{
    setObjectName("FDrukowanieUstawienia");
    setWindowTitle("Drukowanie");
    tytul_ = new QLineEdit(this);
    tytul_->setObjectName("ETytul");
    opis_ = new QLineEdit(this);
    opis_->setObjectName("EOpis");
    ok_ = new QAction("&Ok", this);
    ok_->setObjectName("A_Ok");
    anuluj_ = new QAction("&Anuluj", this);
    anuluj_->setObjectName("A_Anuluj");
    connect(ok_, &QAction::triggered, this, [this] { done(mrOk); });
    connect(anuluj_, &QAction::triggered, this, [this] { done(mrCancel); });
    // The caption is copied once here; a later change of the action's text does not reach the
    // button.
    przyciskOk_ = new QPushButton(ok_->text(), this);
    przyciskOk_->setObjectName("B_Ok");
    // Enter pressed in either text field then accepts the dialog.
    przyciskOk_->setDefault(true);
    connect(przyciskOk_, &QPushButton::clicked, ok_, &QAction::trigger);
    przyciskAnuluj_ = new QPushButton(anuluj_->text(), this);
    przyciskAnuluj_->setObjectName("B_Anuluj");
    connect(przyciskAnuluj_, &QPushButton::clicked, anuluj_, &QAction::trigger);

    auto* pola = new QFormLayout;
    pola->addRow("Tytuł:", tytul_);
    pola->addRow("Opis:", opis_);
    auto* przyciski = new QHBoxLayout;
    przyciski->addStretch(1);
    przyciski->addWidget(przyciskOk_);
    przyciski->addWidget(przyciskAnuluj_);
    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(pola);
    uklad->addLayout(przyciski);
    // The height comes from the finished layout, so this stays last.
    resize(400, sizeHint().height());
}

void TFDrukowanieUstawienia::reject() { done(mrCancel); }
