/*
 * Fills a ribbon drop-down from the model and empties it again. Each enabled item carries the
 * identity of its object, not a pointer, and looks the object up when clicked.
 */
#include "shell/ribbon_popup_menu.h"

#include "model/base/object_collection.h"

#include <QAction>
#include <QMenu>

void TMenuPodrecznyWstazki::Wyczysc()
{
    if (!menu_)
        return;
    const QList<QAction*> pozycje = menu_->actions();
    // The list is a copy, so removing actions from the menu does not disturb the walk.
    for (auto it = pozycje.rbegin(); it != pozycje.rend(); ++it) {
        menu_->removeAction(*it);
        (*it)->deleteLater();
    }
}

void TMenuPodrecznyWstazki::DodajPozycje(const std::string& tytul, const std::string& opis, TPersistent* dane,
                                         const TKlikniecie& klikniecie)
{
    if (!menu_)
        return;
    QAction* pozycja = menu_->addAction(QString::fromStdString(tytul));
    if (!opis.empty()) {
        // A QMenu shows no action tooltips until this is switched on.
        menu_->setToolTipsVisible(true);
        pozycja->setToolTip(QString::fromStdString(opis));
        pozycja->setStatusTip(QString::fromStdString(opis));
    }
    const auto* item = dynamic_cast<const TObjectCollectionItem*>(dane);
    // A null or another kind of object still gets its line, greyed out and without a handler.
    if (!item) {
        pozycja->setEnabled(false);
        return;
    }
    QObject::connect(pozycja, &QAction::triggered, menu_, [id = item->Identyfikator(), klikniecie] {
        if (TObjectCollectionItem* zywy = TObjectCollectionItem::ZIdentyfikatora(id); zywy && klikniecie)
            klikniecie(zywy);
    });
}
