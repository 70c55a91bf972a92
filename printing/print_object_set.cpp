/*
 * Keeps the print objects behind a page's markers and answers each marker with HTML. The first
 * call for a marker creates its object, reads the attributes under a lock and renders once; later
 * calls mostly return the stored HTML, so changes made to the object since then survive a new
 * layout. Legends are put together again on each call, and a table that was interrupted is
 * rendered again. Wyczysc drops the objects, after which the attributes are read afresh. Layer,
 * selection and problem report are handed over when an object is created, and the pictures go out
 * through ZapiszObrazy.
 */
#include "printing/print_object_set.h"

#include "kernel/gdi.h"
#include "maps/legend_drawing.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/visualisation.h"
#include "platform/errors.h"
#include "printing/print_markers.h"
#include "viewer/image_codecs.h"

#include <QImage>

namespace {

// Locks an object (or collection) for the reader and unlocks it on every
// way out, so a reader that fails still leaves it unlocked.
template <class T>
class TBlokada {
public:
    // The guard does not remember an earlier state: its end sets the lock to false. A second guard
    // on the same object would therefore unlock it while the first is still in use.
    explicit TBlokada(T& obiekt) : obiekt_(obiekt) { obiekt_.SetGenerowanie(true); }
    ~TBlokada() { obiekt_.SetGenerowanie(false); }
    // A copy would unlock the object when it went away, while the original guard still counts on
    // the lock.
    TBlokada(const TBlokada&) = delete;
    TBlokada& operator=(const TBlokada&) = delete;

private:
    T& obiekt_;
};

// The legend pictures' own font, as the legend window draws them.
void NowePlotno(TGIS_GDI& plotno)
{
    // Measuring and drawing must both use this font, since the height measured with it sets the
    // size of the picture drawn later.
    plotno.Font.SetName("Arial");
    plotno.Font.SetStyle(0);
    plotno.Font.SetSize(8);
    plotno.Font.SetColor(0);
}

constexpr int kJakoscJpeg = 90;

} // namespace

// The small picture exists only to give the canvas something to measure on, and is dropped
// afterwards. Its width and font match those in UtworzLegendy, so both arrive at the same height.
int WysokoscLegendyWydruku(TWarstwaCollectionItem* warstwa)
{
    QImage obraz(TLegendy_LegendaWydruk::SzerokoscLegendy, 10, QImage::Format_RGB32);
    obraz.fill(Qt::white);
    TGIS_GDI miara(&obraz);
    NowePlotno(miara);
    return TLegendaFunkcjeRysujace::WysokoscLegendy(warstwa, miara);
}

// Obrazy exists from the start, unlike the other objects, which wait for their first marker.
TObiektyWydruk::TObiektyWydruk() : Obrazy(std::make_unique<TObrazy_ObrazWydruk>()) {}

TObiektyWydruk::~TObiektyWydruk() { Wyczysc(); }

// Obrazy is not reset here, so its pictures outlast the print objects.
void TObiektyWydruk::Wyczysc()
{
    Tytul.reset();
    BlokMap.reset();
    NumerStrony.reset();
    OpisyMap.reset();
    Mapy.reset();
    Legendy.reset();
    // Cleared together with the tables, so that it does not go on pointing at one that has been
    // freed.
    EdytowanaTabela = nullptr;
    Tabele.reset();
}

// Attributes count only while there is no title yet; later calls return the stored HTML whatever
// the marker says.
std::string TObiektyWydruk::GenerujTytul(const TAtrybutyZnacznika& atrybuty)
{
    if (!Tytul) {
        Tytul = std::make_unique<TTekstWydruk>();
        // Under the lock the setters only store their values, which is why GenerujHTML is called
        // explicitly once all of them are in.
        TBlokada blokada(*Tytul);
        std::string tekst;
        if (atrybuty.Wartosc("tekst", tekst))
            Tytul->SetTekst(tekst);
        Tytul->CzytajAtrybutyTekstu(atrybuty);
        Tytul->GenerujHTML();
    }
    return Tytul->HTML();
}

// Works as GenerujTytul does, with a format in place of the text. Rendering fills in the numbers
// and leaves the lock to the guard here.
std::string TObiektyWydruk::GenerujNumerStrony(const TAtrybutyZnacznika& atrybuty)
{
    if (!NumerStrony) {
        NumerStrony = std::make_unique<TNrStrony_TekstWydruk>();
        TBlokada blokada(*NumerStrony);
        std::string format;
        if (atrybuty.Wartosc("format", format))
            NumerStrony->SetFormat(format);
        NumerStrony->CzytajAtrybutyTekstu(atrybuty);
        if (NumerStrony->Formaty().GetText().find(NumerStrony->Format()) == std::string::npos)
            NumerStrony->Formaty().Add(NumerStrony->Format());
        NumerStrony->GenerujHTML();
    }
    return NumerStrony->HTML();
}

// A negative index only prepares the shared collection and gives no HTML. Otherwise a call past
// the end appends one item whatever the index, so the maps must be asked for in order: 0, 1, 2.
std::string TObiektyWydruk::GenerujOpisMapy(const TAtrybutyZnacznika& atrybuty, int indeks)
{
    if (!OpisyMap) {
        OpisyMap = std::make_unique<TOpisMap_TekstWydruk>();
        OpisyMap->Warstwa = Warstwa;
        OpisyMap->Zaznaczone = Zaznaczone;
        OpisyMap->Problemy = Problemy;
        std::string opis;
        // The opening text belongs to the whole collection, so the marker that creates it decides
        // the text for all maps.
        if (atrybuty.Wartosc("opis", opis)) {
            TBlokada blokada(*OpisyMap);
            OpisyMap->SetOpis(opis);
        }
    }
    if (indeks < 0)
        return {};
    TBlokada blokada(*OpisyMap);
    if (indeks >= OpisyMap->Count()) {
        TTekstWydruk* nowy = OpisyMap->Dodaj();
        // The collection's lock reached only the items it had before, so the new one is locked by
        // hand. The guard unlocks it with the others at the end.
        nowy->SetGenerowanie(true);
        nowy->CzytajAtrybutyTekstu(atrybuty);
        // Gives the new item its text, so it has to come before the rendering; an item without
        // text renders to nothing.
        OpisyMap->Przelicz();
        nowy->GenerujHTML();
        return nowy->HTML();
    }
    return OpisyMap->Items(indeks)->HTML();
}

// Follows the same pattern as GenerujOpisMapy: a negative index only makes sure the collection
// exists, and new maps are appended one at a time, in order.
std::string TObiektyWydruk::GenerujMape(const TAtrybutyZnacznika& atrybuty, int indeks, int uid)
{
    if (!Mapy)
        Mapy = std::make_unique<TMapy_MapaWydruk>();
    if (indeks < 0)
        return {};
    TBlokada blokada(*Mapy);
    if (indeks >= Mapy->Count()) {
        TMapaWydruk* mapa = Mapy->Dodaj();
        mapa->SetGenerowanie(true);
        mapa->Uid = uid;
        int liczba = 0;
        if (atrybuty.Calkowita("szerokosc", liczba)) {
            // Sizes from 0 to MaksymalnyBok are accepted. Anything outside is reported, and the
            // map keeps its own default instead.
            if (liczba < 0 || liczba > TObrazy_ObrazWydruk::MaksymalnyBok)
                atrybuty.Zglos("szerokosc", std::to_string(liczba), "rozmiar spoza zakresu");
            else
                mapa->SetSzerokosc(liczba);
        }
        if (atrybuty.Calkowita("wysokosc", liczba)) {
            if (liczba < 0 || liczba > TObrazy_ObrazWydruk::MaksymalnyBok)
                atrybuty.Zglos("wysokosc", std::to_string(liczba), "rozmiar spoza zakresu");
            else
                mapa->SetWysokosc(liczba);
        }
        std::string tekst;
        if (atrybuty.Wartosc("wyrownanie", tekst))
            mapa->SetWyrownanie(TObiektWydruk::WyrownanieZTekstu(tekst));
        mapa->GenerujHTML();
        return mapa->HTML();
    }
    return Mapy->Items(indeks)->HTML();
}

// The two name switches may differ from call to call, so the HTML is built each time, while the
// legends and their pictures are made only when there are none.
std::string TObiektyWydruk::GenerujLegende(const TAtrybutyZnacznika& atrybuty, const std::string& wybraneWarstwy,
                                           bool pokazNazwyWarstw, bool pokazNazwyPol)
{
    if (!Legendy) {
        Legendy = std::make_unique<TLegendy_LegendaWydruk>();
        int szerokosc = 0;
        if (atrybuty.Calkowita("szerokoscbloku", szerokosc)) {
            if (szerokosc < 0 || szerokosc > TObrazy_ObrazWydruk::MaksymalnyBok)
                atrybuty.Zglos("szerokoscbloku", std::to_string(szerokosc), "rozmiar spoza zakresu");
            else
                Legendy->SzerokoscBloku = szerokosc;
        }
    }
    // Both switches must be set before UtworzLegendy, which copies them into every legend it fills
    // in.
    Legendy->SetPokazNazwyWarstw(pokazNazwyWarstw);
    Legendy->SetPokazNazwyPol(pokazNazwyPol);
    // If no legend could be made, for example because every listed layer is missing, the next call
    // tries again and reports again.
    if (Legendy->Count() == 0)
        UtworzLegendy(wybraneWarstwy);
    return Legendy->GenerujHTML();
}

// Character k of wybraneWarstwy belongs to entry k of WarstwyLegendy, not to layer number k. With
// layers 2 and 5 and the text "01", layer 5 is shown and layer 2 is not. Entries past the end of
// the text are not shown.
void TObiektyWydruk::UtworzLegendy(const std::string& wybraneWarstwy)
{
    if (!Legendy)
        Legendy = std::make_unique<TLegendy_LegendaWydruk>();
    TWarstwaCollection* warstwy = Raport ? Raport->GetWarstwy() : nullptr;
    for (size_t k = 0; k < WarstwyLegendy.size(); ++k) {
        const int nr = WarstwyLegendy[k];
        // A missing layer is reported and skipped. The index k still moves on, so the remaining
        // flags stay matched to their layers.
        if (!warstwy || nr < 0 || nr >= warstwy->Count()) {
            if (Problemy)
                Problemy->Dodaj("legenda: brak warstwy o numerze " + std::to_string(nr));
            continue;
        }
        TWarstwaCollectionItem* warstwa = warstwy->PobierzWarstwe(nr);
        TLegendaWydruk* legenda = Legendy->Dodaj();
        // The legend and its description take over the collection's present lock state, as they
        // join it after that state was set.
        legenda->SetGenerowanie(Legendy->Generowanie());
        legenda->OpisLegendy().SetGenerowanie(Legendy->Generowanie());
        legenda->NrWarstwy = nr;
        // A failure while measuring or drawing is reported and ends only this legend's picture;
        // the legend stays in the collection and the loop goes on.
        try {
            QImage obraz(TLegendy_LegendaWydruk::SzerokoscLegendy, 10, QImage::Format_RGB32);
            obraz.fill(Qt::white);
            {
                TGIS_GDI miara(&obraz);
                NowePlotno(miara);
                legenda->SetWysokosc(TLegendaFunkcjeRysujace::WysokoscLegendy(warstwa, miara));
            }
            legenda->Wyswietlana = k < wybraneWarstwy.size() && wybraneWarstwy[k] == '1';
            legenda->NazwaWarstwy = warstwa->GetNazwa();
            // A layer without a visualisation form gets an empty field name.
            legenda->NazwaPola =
                warstwa->GetFormaWizualizacji() ? warstwa->GetFormaWizualizacji()->PoleWartosci : std::string();
            legenda->SetPokazNazweWarstwy(Legendy->PokazNazwyWarstw());
            legenda->SetPokazNazwePola(Legendy->PokazNazwyPol());
            // A picture with no width or no height cannot be drawn, so such a legend goes without
            // one.
            if (legenda->Szerokosc() > 0 && legenda->Wysokosc() > 0) {
                QImage rysunek(legenda->Szerokosc(), legenda->Wysokosc(), QImage::Format_RGB32);
                rysunek.fill(Qt::white);
                {
                    // The inner block ends the canvas before the picture is converted and
                    // compressed below.
                    TGIS_GDI plotno(&rysunek);
                    NowePlotno(plotno);
                    TLegendaFunkcjeRysujace::RysujLegende(warstwa, plotno);
                }
                legenda->UstawObraz(GisJpegBytes(rysunek.convertToFormat(QImage::Format_RGB888), kJakoscJpeg, false));
            }
        } catch (const std::exception& e) {
            if (Problemy)
                Problemy->Dodaj("legenda warstwy \"" + warstwa->GetNazwa() + "\": " + e.what());
        }
        // Stands after the try block, so a legend whose picture failed still gets its description.
        // The text is taken here because the names are filled in above.
        legenda->OpisLegendy().SetTekst(legenda->TekstOpisu());
        legenda->OpisLegendy().GenerujHTML();
        legenda->GenerujHTML();
    }
}

// A new table is filled and rendered once, and a finished one returns its stored HTML. As with
// maps, tables are appended singly, so indices must come in order.
std::string TObiektyWydruk::GenerujDane(const TAtrybutyZnacznika& atrybuty, const IntList::TIntList* zaznaczone,
                                        int indeks, int uid, const std::string& wybranePola)
{
    if (!Tabele)
        Tabele = std::make_unique<TTabele_DaneWydruk>();
    if (indeks < 0)
        return {};
    TBlokada blokada(*Tabele);
    TDaneWydruk* tabela = indeks < Tabele->Count() ? Tabele->Items(indeks) : nullptr;
    if (!tabela) {
        tabela = Tabele->Dodaj();
        tabela->UstawBlokade(true);
        tabela->Warstwa = Warstwa;
        tabela->Zaznaczone = zaznaczone;
        tabela->Uid = uid;
        tabela->Problemy = Problemy;
        // Position i of the text stands for field i: "0110" selects fields 1 and 2.
        for (size_t i = 0; i < wybranePola.size(); ++i)
            if (wybranePola[i] == '1')
                tabela->WybranePola.push_back(static_cast<int>(i));
        int liczba = 0;
        if (atrybuty.Calkowita("szerokosc", liczba))
            tabela->SetSzerokosc(liczba);
        std::string tekst;
        if (atrybuty.Wartosc("kierunekkolumn", tekst))
            tabela->SetKierunekKolumn(TObiektWydruk::KierunekKolumnZTekstu(tekst));
        CzytajStylTabeli(atrybuty, tabela);
        tabela->GenerujHTML();
    } else if (tabela->Przerwana()) {
        tabela->GenerujHTML();
    }
    // A table cut short is said at every layout that shows it.
    if (Problemy && !tabela->Obciecie().empty())
        Problemy->DodajNiepelna(tabela->Obciecie());
    return tabela->HTML();
}

// The number of maps and the attributes are taken only when the block is created; later calls
// return the stored HTML.
std::string TObiektyWydruk::GenerujBlokMap(const TAtrybutyZnacznika& atrybuty, int liczbaMap)
{
    if (!BlokMap) {
        BlokMap = std::make_unique<TBlokWydruk>();
        TBlokada blokada(*BlokMap);
        BlokMap->SetLiczbaMap(liczbaMap);
        // Shared by the readings below. A reading that fails skips its setter, so a value left
        // over from an earlier attribute is not used.
        int liczba = 0;
        bool flaga = false;
        std::string tekst;
        if (atrybuty.Calkowita("szerokoscbloku", liczba))
            BlokMap->SetSzerokoscBloku(liczba);
        if (atrybuty.Calkowita("iloscmap", liczba)) {
            if (liczba < 1 || liczba > TBlokWydruk::MaksymalnieMapWRzedzie)
                atrybuty.Zglos("iloscmap", std::to_string(liczba),
                               "dozwolone od 1 do " + std::to_string(TBlokWydruk::MaksymalnieMapWRzedzie));
            BlokMap->SetIloscMap(liczba);
        }
        if (atrybuty.Calkowita("szerokoscmapy", liczba))
            BlokMap->SetSzerokoscMapy(liczba);
        if (atrybuty.Calkowita("wysokoscmapy", liczba))
            BlokMap->SetWysokoscMapy(liczba);
        if (atrybuty.Flaga("opismapy", flaga))
            BlokMap->SetOpisMapy(flaga);
        if (atrybuty.Flaga("danemapy", flaga))
            BlokMap->SetDaneMapy(flaga);
        if (atrybuty.Calkowita("daneszerokosc", liczba))
            BlokMap->Tabela().SetSzerokosc(liczba);
        if (atrybuty.Wartosc("danepolozenie", tekst))
            BlokMap->SetPolozenieDanych(TObiektWydruk::PolozenieDanychZTekstu(tekst));
        if (atrybuty.Wartosc("danekierunekkolumn", tekst))
            BlokMap->Tabela().SetKierunekKolumn(TObiektWydruk::KierunekKolumnZTekstu(tekst));
        // The block's own table is locked before its style is read, as a table of its own is in
        // GenerujDane.
        BlokMap->Tabela().UstawBlokade(true);
        CzytajStylTabeli(atrybuty, &BlokMap->Tabela());
        BlokMap->GenerujHTML();
    }
    return BlokMap->HTML();
}

// Shared by the separate tables and the table inside the map block. The border goes to the table
// itself; the header and the two line styles then read the same marker, each under its own prefix.
// Does nothing without a table.
void TObiektyWydruk::CzytajStylTabeli(const TAtrybutyZnacznika& atrybuty, TDaneWydruk* tabela)
{
    if (!tabela)
        return;
    int liczba = 0;
    TKolorWydruku kolor = 0;
    std::string tekst;
    if (atrybuty.Calkowita("ramkarozmiar", liczba))
        tabela->SetGruboscRamki(liczba);
    if (atrybuty.Kolor("ramkakolor", kolor))
        tabela->SetKolorRamki(kolor);
    if (atrybuty.Wartosc("ramkastyl", tekst))
        tabela->SetStylRamki(TObiektWydruk::StylRamkiZTekstu(tekst));
    // Each attribute is read for each style: a bad value is reported once.
    TAtrybutyZnacznika bezZgloszen = atrybuty;
    // Only the copy loses its report; `atrybuty` still reports to the caller's.
    bezZgloszen.UstawProblemy(nullptr);
    tabela->StylNaglowka().SetGenerowanie(true);
    tabela->StylNaglowka().CzytajAtrybuty(atrybuty, "naglowek", bezZgloszen);
    tabela->StylLinii1().SetGenerowanie(true);
    tabela->StylLinii1().CzytajAtrybuty(atrybuty, "linia1", bezZgloszen);
    tabela->StylLinii2().SetGenerowanie(true);
    tabela->StylLinii2().CzytajAtrybuty(atrybuty, "linia2", bezZgloszen);
}

// Makes the folder and runs a complete export of its own. Zatwierdz comes last, so an exception
// while the pictures are being written skips it.
void TObiektyWydruk::ZapiszObrazy(const std::string& folder) const
{
    UtworzFolderObrazow(folder);
    TZapisEksportu zapis(/*naDysk=*/false);
    ZapiszObrazy(folder, zapis);
    zapis.Zatwierdz();
}

// Joins an export the caller has already begun: creating the folder and calling Zatwierdz are left
// to the caller. Collections that no marker has created yet are passed over.
void TObiektyWydruk::ZapiszObrazy(const std::string& folder, TZapisEksportu& zapis) const
{
    if (Mapy)
        Mapy->ZapiszObrazy(folder, zapis);
    if (Obrazy)
        Obrazy->ZapiszObrazy(folder, zapis);
    if (Legendy)
        Legendy->ZapiszObrazy(folder, zapis);
}
