#pragma once
// What the wizard tests share: the route of pages a wizard takes, the lists
// of a page chosen in with the mouse, and map layers saved as the map
// manager saves them.
#include "model/report/report_layer.h"
#include "model/sources/map_manager_link.h"
#include "support/ui/user_input.h"
#include "vector/layer_vector.h"
#include "wizards/wizard_base.h"

#include <QComboBox>
#include <QTest>

#include <string>
#include <vector>

namespace wizardtest {

// Appends the name of every page the wizard enters, in order.
inline void NagrywajTrase(TGF_Wizard& kreator, std::vector<std::string>& trasa)
{
    trasa.clear();
    for (int i = 0; i < kreator.LiczbaStron(); ++i) {
        TStronaKreatora* s = kreator.Strona(i);
        auto wejscie = s->Wejscie;
        s->Wejscie = [&trasa, s, wejscie] {
            trasa.push_back(s->objectName().toStdString());
            return wejscie ? wejscie() : true;
        };
    }
}

// Every list of the page a user can open (shown, enabled, of two entries or
// more) takes an entry clicked in its drop-down and keeps it; then its
// choice before is put back with the mouse too (by Delete when it had
// none). The lists that lost the entry clicked, by name, with what they
// hold instead.
inline std::vector<std::string> ListyGubiaceWyborMysza(QWidget* strona)
{
    std::vector<std::string> zgubione;
    for (QComboBox* lista : strona->findChildren<QComboBox*>()) {
        if (!lista->isVisible() || !lista->isEnabled() || lista->count() < 2)
            continue;
        const int przed = lista->currentIndex();
        const int wpis = przed == lista->count() - 1 ? 0 : lista->count() - 1;
        const QString tekst = lista->itemText(wpis);
        if (!uitest::WybierzMysza(lista, wpis) || lista->currentIndex() < 0 || lista->currentText() != tekst)
            zgubione.push_back(lista->objectName().toStdString() + ": \"" + lista->currentText().toStdString() +
                               "\" in place of \"" + tekst.toStdString() + "\"");
        if (przed >= 0) {
            uitest::WybierzMysza(lista, przed);
        } else {
            lista->setFocus();
            QTest::keyClick(lista, Qt::Key_Delete);
        }
    }
    return zgubione;
}

// Saves a map layer as the map manager does, for its lifetime.
class ZapisWarstw : public TManagerMapyModelu {
public:
    ZapisWarstw() { UstawManagerMapy(this); }
    ~ZapisWarstw() override { UstawManagerMapy(nullptr); }
    ZapisWarstw(const ZapisWarstw&) = delete;
    ZapisWarstw& operator=(const ZapisWarstw&) = delete;
    bool ZapiszWarstwe(TWarstwaCollectionItem* warstwa, bool) override
    {
        warstwa->PobierzWarstweGIS()->SaveData();
        return true;
    }
    void OdszyfrujBufor(TGIS_StreamAbstract*, int32_t, int32_t, void*) override {}
    void ZaszyfrujBufor(TGIS_StreamAbstract*, int32_t, int32_t, void*) override {}
};

} // namespace wizardtest
