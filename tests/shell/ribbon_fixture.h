#pragma once
// The main window's ribbon as the program builds it, with its commands and a
// context switcher whose layer facts the test sets, and readers of what the
// ribbon shows: tab captions, group and control names.
#include "shell/ribbon.h"
#include "shell/ribbon_actions.h"
#include "shell/ribbon_layout.h"
#include "shell/ribbon_switcher.h"

#include "support/ui/ui_test_app.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace uitest {

struct MainRibbon {
    MainRibbon()
    {
        EnsureApp();
        owner = std::make_unique<QObject>();
        akcje = std::make_unique<TListaAkcji>(owner.get());
        ribbon = std::make_unique<Ribbon>();
        ZbudujWstazkeGlowna(*ribbon, *akcje);
        switcher = std::make_unique<TManagerFunkcji>(
            *ribbon, [this](const QString& n) { return akcje->Akcja(n); },
            [this](TPersistent*, t_ZaznaczaneObiekty) { return warstwa; });
    }

    void Switch(int tryb, TPersistent* obiekt = nullptr)
    {
        switcher->UstawTryb(tryb);
        switcher->PokazFunkcje(obiekt);
    }

    // The captions of the shown tabs, in ribbon order.
    std::string ShownTabs() const
    {
        std::string s;
        for (const RibbonTab* t : ribbon->Tabs())
            if (t->IsShown())
                s += (s.empty() ? "" : " ") + t->Caption().toStdString();
        return s;
    }
    // The names of the shown groups of a tab.
    std::string ShownGroups(const char* tab) const
    {
        std::string s;
        if (const RibbonTab* t = ribbon->FindTab(tab))
            for (const RibbonGroup* g : t->Groups())
                if (g->IsShown())
                    s += (s.empty() ? "" : " ") + g->Name().toStdString();
        return s;
    }
    // The names of the shown controls of a group.
    std::string ShownItems(const char* group) const
    {
        std::string s;
        if (const RibbonGroup* g = ribbon->FindGroup(group))
            for (const RibbonItem* i : g->Items())
                if (i->IsShown())
                    s += (s.empty() ? "" : " ") + i->Name().toStdString();
        return s;
    }
    // The entries of a sub-menu that are shown and offered through it.
    std::string ShownEntries(const char* subMenu) const
    {
        std::string s;
        const RibbonItem* m = ribbon->FindItem(subMenu);
        const RibbonItem* owner = m;
        if (m && m->Entries().empty())
            for (const char* source : {"dxBSI_Symbol"})
                if (ribbon->FindItem(source) && ribbon->FindItem(source)->Menu() == m->Menu())
                    owner = ribbon->FindItem(source);
        if (owner)
            for (const RibbonItem* e : owner->Entries())
                if (e->IsShown() && e->IsLinkedInto(m))
                    s += (s.empty() ? "" : " ") + e->Name().toStdString();
        return s;
    }
    bool Shown(const char* name) const
    {
        const RibbonItem* i = ribbon->FindItem(name);
        if (i)
            return i->IsShown();
        const QAction* a = akcje->Akcja(name);
        return a && a->isVisible();
    }

    std::unique_ptr<QObject> owner;
    std::unique_ptr<TListaAkcji> akcje;
    std::unique_ptr<Ribbon> ribbon;
    std::unique_ptr<TManagerFunkcji> switcher;
    std::optional<TCechyWarstwy> warstwa;
};

} // namespace uitest
