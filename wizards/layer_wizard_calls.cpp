#include "wizards/layer_wizard_calls.h"

#include "model/sources/data_source.h"
#include "model/sources/database_source.h"
#include "model/report/report.h"
#include "model/base/ui_services.h"
#include "vector/layer_vector.h"
#include "wizards/data_source_wizard.h"

namespace {

int Pokaz(TF_WizardZrodlaDanych& kreator, const TOtoczenieKreatoraWarstwy& otoczenie)
{
    return otoczenie.PokazModalnie ? otoczenie.PokazModalnie(kreator) : kreator.exec();
}

void Wyslij(const TOtoczenieKreatoraWarstwy& otoczenie)
{
    if (otoczenie.Wyslij)
        otoczenie.Wyslij(TOdbiorcyKomunikatu{okWszyscy}, kkDokumentZmieniony);
}

bool Obsluguje(const TWarstwaCollectionItem& warstwa, TGIS_ShapeType typ)
{
    const TGIS_LayerVector* gis = warstwa.PobierzWarstweGIS();
    return gis && (gis->ShapeTypeSet() & (1u << typ));
}

// Reloads a new layer and gives it the colour and label repetition that
// suit its shapes, then tells the windows.
void ZakonczDodawanieWarstwy(TWarstwaCollectionItem& warstwa, const TOtoczenieKreatoraWarstwy& otoczenie)
{
    TZmianaKursora kursor;
    warstwa.Przeladuj();
    const TZrodloDanych* zrodlo = warstwa.GetZrodloDanych();
    if (Obsluguje(warstwa, gisShapeTypePoint) || Obsluguje(warstwa, gisShapeTypeMultiPoint) ||
        (zrodlo && zrodlo->GetTypZrodlaDanych() != tzMapa))
        warstwa.GetKsztalty()->SetKolor(255);
    warstwa.GetEtykiety()->SetPowtarzanie(!Obsluguje(warstwa, gisShapeTypeArc));
    Wyslij(otoczenie);
}

bool PokazKreatorWizualizacji(TWarstwaCollectionItem& warstwa, const TOtoczenieKreatoraWarstwy& otoczenie)
{
    return otoczenie.PokazKreatorWizualizacji && otoczenie.PokazKreatorWizualizacji(warstwa);
}

// The kernel layer's file, name and use of a configuration file from the
// copy's.
void PrzejmijWarstweGIS(TGIS_LayerVector* cel, const TGIS_LayerVector* zrodlo)
{
    if (!cel || !zrodlo)
        return;
    cel->Path = zrodlo->Path;
    cel->SetName(zrodlo->Name());
    cel->UseConfig = zrodlo->UseConfig;
}

} // namespace

std::unique_ptr<TWarstwaCollectionItem> KopiaRoboczaWarstwy(const TWarstwaCollectionItem& warstwa)
{
    auto kopia = std::make_unique<TWarstwaCollectionItem>();
    warstwa.UtworzZrodloDanychDlaKopii(*kopia);
    KopiujWlasciwosci(&warstwa, kopia.get());
    // Out of the report a path relative to its folder would name another
    // file: the copy names the layer's map absolutely.
    kopia->SetSciezkaDoPliku(warstwa.PobierzSciezkeBezwzgledna());
    if (const TZrodloDanych* zrodlo = warstwa.GetZrodloDanych(); zrodlo && kopia->GetZrodloDanych())
        if (!zrodlo->SciezkaPlikuDanych().empty())
            kopia->GetZrodloDanych()->ZmienSciezkePlikuDanych(zrodlo->SciezkaPlikuDanychBezwzgledna());
    if (TGIS_LayerVector* gis = kopia->PobierzWarstweGIS(); gis && warstwa.PobierzWarstweGIS())
        gis->SetName(warstwa.PobierzWarstweGIS()->Name());
    // The copy reads through the layer's own connection; sharing it, it can
    // never close it.
    const auto* baza = dynamic_cast<const TBazaDanych*>(warstwa.GetZrodloDanych());
    if (auto* bazaKopii = dynamic_cast<TBazaDanych*>(kopia->GetZrodloDanych()); baza && bazaKopii)
        bazaKopii->Polaczenie = baza->Polaczenie;
    return kopia;
}

TWarstwaCollectionItem* DodajWarstweKreatorem(TRaportCollectionItem& raport, const TOtoczenieKreatoraWarstwy& otoczenie)
{
    TF_WizardZrodlaDanych kreator(otoczenie.Rodzic);
    TWarstwaCollection* warstwy = raport.GetWarstwy();
    TWarstwaCollectionItem* warstwa = warstwy->DodajWarstwe();
    kreator.Warstwa = warstwa;
    kreator.TrybEdycji = false;
    kreator.LiczbaWarstw = warstwy->Count();
    // Only a finished wizard keeps the new layer: a cancel and an error in
    // the wizard both take the half-made layer out of the report again.
    struct TNowaWarstwa {
        TWarstwaCollection* warstwy;
        TWarstwaCollectionItem* warstwa;
        bool zostaje = false;
        ~TNowaWarstwa()
        {
            if (!zostaje)
                warstwy->Delete(warstwa->GetIndex());
        }
    } nowa{warstwy, warstwa};
    if (Pokaz(kreator, otoczenie) != mrOk)
        return nullptr;
    nowa.zostaje = true;
    if (otoczenie.ZaladujWarstwe)
        otoczenie.ZaladujWarstwe(*warstwa);
    if (otoczenie.UstawAktualnaWarstwe)
        otoczenie.UstawAktualnaWarstwe(*warstwa);
    if (!kreator.UruchomKreatorWizualizacji || !PokazKreatorWizualizacji(*warstwa, otoczenie))
        ZakonczDodawanieWarstwy(*warstwa, otoczenie);
    if (otoczenie.OdswiezMalaMape)
        otoczenie.OdswiezMalaMape();
    return warstwa;
}

bool EdytujWarstweKreatorem(TWarstwaCollectionItem& warstwa, const TOtoczenieKreatoraWarstwy& otoczenie)
{
    TF_WizardZrodlaDanych kreator(otoczenie.Rodzic);
    std::unique_ptr<TWarstwaCollectionItem> kopia = KopiaRoboczaWarstwy(warstwa);
    kreator.Warstwa = kopia.get();
    kreator.TrybEdycji = true;
    kreator.LiczbaWarstw = 0;
    if (Pokaz(kreator, otoczenie) != mrOk)
        return false;

    // Edits not yet saved would be rolled back with the connection when the
    // source they belong to is replaced: the user decides first.
    warstwa.ZapiszZmianyPoPytaniu();
    const std::string zapisana = warstwa.GetSciezkaDoPliku(), mapa = warstwa.PobierzSciezkeBezwzgledna();
    const TZrodloDanych* dotad = warstwa.GetZrodloDanych();
    const std::string zapisanyPlik = dotad ? dotad->SciezkaPlikuDanych() : std::string();
    const std::string plik = dotad ? dotad->SciezkaPlikuDanychBezwzgledna() : std::string();
    const bool plikPodany = dotad && dotad->SciezkaPlikuPodana;
    kopia->UtworzZrodloDanychDlaKopii(warstwa);
    KopiujWlasciwosci(kopia.get(), &warstwa);
    // The same map keeps the path the report holds: the report does not
    // change where the user changed nothing. So does the same data file.
    if (kopia->PobierzSciezkeBezwzgledna() == mapa && !zapisana.empty())
        warstwa.SetSciezkaDoPliku(zapisana);
    else
        warstwa.UstawSciezkeWzgledna(kopia->PobierzSciezkeBezwzgledna());
    if (TZrodloDanych* zrodlo = warstwa.GetZrodloDanych(); zrodlo && !zrodlo->SciezkaPlikuDanych().empty()) {
        const std::string nowy = zrodlo->SciezkaPlikuDanychBezwzgledna();
        if (nowy == plik && !zapisanyPlik.empty()) {
            zrodlo->ZmienSciezkePlikuDanych(zapisanyPlik);
            zrodlo->SciezkaPlikuPodana = plikPodany;
        } else {
            zrodlo->PodajSciezkePlikuDanych(nowy);
        }
    }
    PrzejmijWarstweGIS(warstwa.PobierzWarstweGIS(), kopia->PobierzWarstweGIS());
    PrzejmijWarstweGIS(warstwa.PobierzWarstweNawigatora(), kopia->PobierzWarstweNawigatora());
    if (otoczenie.ZaladujWarstwe && warstwa.PobierzWarstweGIS() && !warstwa.PobierzWarstweGIS()->Viewer)
        otoczenie.ZaladujWarstwe(warstwa);
    kopia.reset();
    {
        TZmianaKursora kursor;
        warstwa.GetFormaWizualizacji()->PrzywrocDomyslneParametry();
        warstwa.GetFormaWizualizacji()->UstawDomyslne();
        warstwa.Przeladuj();
        Wyslij(otoczenie);
    }
    if (kreator.UruchomKreatorWizualizacji)
        PokazKreatorWizualizacji(warstwa, otoczenie);
    return true;
}
