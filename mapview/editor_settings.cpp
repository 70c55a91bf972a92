/*
 * Keeps three flags of its own and two options of the editor together with one snapshot of all
 * five: Zapamietaj copies the current values, Przywroc writes them back. There is one snapshot
 * only, so a second save replaces the first.
 */
#include "mapview/editor_settings.h"

#include "viewer/editor.h"

TUstawieniaEdytora::TUstawieniaEdytora(TGIS_Editor& edytor) : edytor_(edytor) { UstawDomyslne(); }

void TUstawieniaEdytora::UstawDomyslne()
{
    EdycjaAtrybutowPoWstawieniu = true;
    ObiektyWieloczesciowe = true;
    Przyciaganie = true;
    edytor_.ShowTracking = false;
    edytor_.SetSnapKind(0);
    // Gives Przywroc these values to return to, even before a caller has saved its own.
    Zapamietaj();
}

void TUstawieniaEdytora::Zapamietaj()
{
    zapamietanaEdycjaAtrybutow_ = EdycjaAtrybutowPoWstawieniu;
    zapamietaneObiektyWieloczesciowe_ = ObiektyWieloczesciowe;
    zapamietanePrzyciaganie_ = Przyciaganie;
    zapamietaneSledzenie_ = edytor_.ShowTracking;
    zapamietanyRodzajPrzyciagania_ = edytor_.SnapKind();
}

void TUstawieniaEdytora::Przywroc()
{
    EdycjaAtrybutowPoWstawieniu = zapamietanaEdycjaAtrybutow_;
    ObiektyWieloczesciowe = zapamietaneObiektyWieloczesciowe_;
    Przyciaganie = zapamietanePrzyciaganie_;
    edytor_.ShowTracking = zapamietaneSledzenie_;
    edytor_.SetSnapKind(zapamietanyRodzajPrzyciagania_);
}
