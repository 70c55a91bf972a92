#pragma once
// The commands of the main window's ribbon: one QAction per command, named
// as the program names them (A_...), with its category, caption, shortcut
// and state in the form. The main window owns the list and connects the
// handlers; the ribbon's buttons and the context switcher find the actions
// here by name.
#include <QHash>
#include <QString>

#include <vector>

class QAction;
class QObject;

struct TOpisAkcji {
    const char* nazwa;
    const char* kategoria;
    const char* opis;
    const char* skrot;    // empty: none
    bool stanWcisniecia;  // a toggle, or a tool button that shows its down state
    bool ukrytaNaStarcie; // Visible false in the form
};

// Every command of the ribbon, in the order of the form's action list.
const std::vector<TOpisAkcji>& OpisyAkcjiWstazki();

class TListaAkcji {
public:
    // The actions of OpisyAkcjiWstazki, owned by owner.
    explicit TListaAkcji(QObject* owner);
    TListaAkcji(const TListaAkcji&) = delete;
    TListaAkcji& operator=(const TListaAkcji&) = delete;

    // nullptr for a name the list does not hold.
    QAction* Akcja(const QString& nazwa) const { return akcje_.value(nazwa); }
    const QHash<QString, QAction*>& Akcje() const { return akcje_; }

private:
    QHash<QString, QAction*> akcje_;
};
