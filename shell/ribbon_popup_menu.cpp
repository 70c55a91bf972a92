#include "shell/ribbon_popup_menu.h"

#include <QAction>
#include <QMenu>

TMenuPodreczneWstazki::TMenuPodreczneWstazki(QMenu* menu, TIstnieje istnieje)
    : menu_(menu), istnieje_(std::move(istnieje))
{
    if (menu_)
        menu_->setToolTipsVisible(true);
}

void TMenuPodreczneWstazki::Wyczysc()
{
    if (!menu_)
        return;
    for (QAction* pozycja : menu_->actions()) {
        menu_->removeAction(pozycja);
        pozycja->deleteLater();
    }
}

void TMenuPodreczneWstazki::DodajPozycje(const std::string& tytul, const std::string& opis, TPersistent* dane,
                                         const TKlikniecie& klikniecie)
{
    if (!menu_)
        return;
    QAction* pozycja = menu_->addAction(QString::fromStdString(tytul));
    pozycja->setToolTip(QString::fromStdString(opis));
    pozycja->setStatusTip(QString::fromStdString(opis));
    QObject::connect(pozycja, &QAction::triggered, menu_, [istnieje = istnieje_, dane, klikniecie] {
        if (istnieje && istnieje(dane))
            klikniecie(dane);
    });
}
