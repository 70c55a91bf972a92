#include "printing/print_layout.h"

#include "platform/codec.h"
#include "platform/program_folder.h"
#include "platform/user_folders.h"
#include "printing/page_breaks.h"
#include "printing/page_floats.h"
#include "printing/page_layout_bounds.h"
#include "printing/page_width.h"
#include "printing/print_block.h"
#include "printing/print_progress.h"
#include "printing/sheet_pictures.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QSizeF>
#include <QPageSize>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocumentFragment>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <cstring>

const char* const kStopkaSzablonu = "<!-- stopka GEVRA --><p align=\"right\"><font size=\"1\" color=\"#808080\">"
                                    "Wydrukowano programem GEVRA</font></p><!-- /stopka GEVRA -->";

std::string KatalogSzablonow() { return ProgramFolder() + "Szablony"; }

std::string KatalogSzablonowUzytkownika()
{
    std::string folder = UserAddOnFolder("Szablony");
    if (!folder.empty())
        folder.pop_back();
    return folder;
}

std::string SciezkaSzablonu(const std::string& nazwa)
{
    const std::string programu = KatalogSzablonow() + "/" + nazwa;
    if (QFileInfo(QString::fromStdString(programu)).isFile())
        return programu;
    const std::string folder = KatalogSzablonowUzytkownika();
    if (!folder.empty() && QFileInfo(QString::fromStdString(folder + "/" + nazwa)).isFile())
        return folder + "/" + nazwa;
    return programu;
}

std::string KatalogTymczasowyWydruku() { return UserTempFolder() + "Wydruk"; }

const std::vector<TGrupaSzablonowWydruku>& GrupySzablonowWydruku()
{
    static const std::vector<TGrupaSzablonowWydruku> grupy{
        {"", false, {"inny_01.html"}},
        {"Mapa",
         true,
         {"mapa_1x1_pion.html", "mapa_1x2_pion.html", "mapa_2x1_pion.html", "mapa_2x2_pion.html", "mapa_3x3_pion.html",
          "mapa_1x1_poziom.html", "mapa_1x2_poziom.html", "mapa_2x1_poziom.html", "mapa_2x2_poziom.html",
          "mapa_3x3_poziom.html"}},
        {"Dane",
         true,
         {"dane_kolumnypoziom_pion.html", "dane_kolumnypion_pion.html", "dane_kolumnypoziom_poziom.html",
          "dane_kolumnypion_poziom.html"}},
        {"Mapa i Dane",
         true,
         {"mapa_dane_gd_kolumnypoziom_pion.html", "mapa_dane_grupa_gd_kolumnypoziom_pion.html",
          "mapa_dane_gd_kolumnypion_pion.html", "mapa_dane_grupa_gd_kolumnypion_pion.html",
          "mapa_dane_lp_kolumnypoziom_pion.html", "mapa_dane_grupa_lp_kolumnypoziom_pion.html",
          "mapa_dane_lp_kolumnypion_pion.html", "mapa_dane_grupa_lp_kolumnypion_pion.html",
          "mapa_dane_gd_kolumnypoziom_poziom.html", "mapa_dane_grupa_gd_kolumnypoziom_poziom.html",
          "mapa_dane_gd_kolumnypion_poziom.html", "mapa_dane_grupa_gd_kolumnypion_poziom.html",
          "mapa_dane_lp_kolumnypoziom_poziom.html", "mapa_dane_grupa_lp_kolumnypoziom_poziom.html",
          "mapa_dane_lp_kolumnypion_poziom.html", "mapa_dane_grupa_lp_kolumnypion_poziom.html"}},
    };
    return grupy;
}

std::string NazwaSzablonuWydruku(int rodzaj, int indeks)
{
    const auto& grupy = GrupySzablonowWydruku();
    if (rodzaj < 0 || rodzaj >= static_cast<int>(grupy.size()))
        return {};
    const auto& szablony = grupy[rodzaj].Szablony;
    if (indeks < 0 || indeks >= static_cast<int>(szablony.size()))
        return {};
    return std::string(szablony[indeks]);
}

namespace {

constexpr qint64 kMaksymalnySzablon = 64 * 1024 * 1024;

bool JestUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUtf8() ==
           QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

bool DeklarujeUtf8(std::string_view strona)
{
    std::string poczatek(strona.substr(0, std::min<size_t>(strona.size(), 2048)));
    for (char& c : poczatek)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return poczatek.find("charset=utf-8") != std::string::npos ||
           poczatek.find("charset=\"utf-8\"") != std::string::npos;
}

bool CzytajSzablon(const std::string& sciezka, std::string& tekst, std::string& powod)
{
    QFile plik(QString::fromStdString(sciezka));
    if (!plik.open(QIODevice::ReadOnly)) {
        powod = "nie można odczytać pliku " + sciezka;
        return false;
    }
    if (plik.size() > kMaksymalnySzablon) {
        powod = "plik " + sciezka + " jest za duży";
        return false;
    }
    const QByteArray bajty = plik.readAll();
    std::string surowe(bajty.constData(), static_cast<size_t>(bajty.size()));
    if (DeklarujeUtf8(surowe) && JestUtf8(surowe))
        tekst = std::move(surowe);
    else
        tekst = DecodeCodePage(surowe, 1250);
    return true;
}

// ------------------------------------------------------------------ page

TRozwinietaStrona TStronaWydruku::Rozwin(std::string_view szablon, const std::string& nazwaSzablonu, bool zglos)
{
    LicznikOpisow = LicznikMap = LicznikObrazowMap = LicznikDanych = 0;
    problemy_.Wyczysc();
    problemy_.UstawSzablon(nazwaSzablonu);
    obiekty_.Problemy = &problemy_;
    obiekty_.Zaznaczone = Zaznaczone;
    struct Odlacz {
        TObiektyWydruk& o;
        ~Odlacz() { o.Problemy = nullptr; }
    } odlacz{obiekty_};
    TRozwinietaStrona strona = TRozwijanieZnacznikow().Rozwin(
        szablon, [this](const TAtrybutyZnacznika& a) { return Dolacz(a); }, problemy_);
    if (zglos)
        ZglosProblemy();
    return strona;
}

void TStronaWydruku::ZglosProblemy()
{
    ostatniRaport_ = problemy_.Tekst();
    problemy_.Zglos();
}

namespace {

// What grows with a data table's objects, against its bound: the tags, the
// depths they stand at, and the layout's cost. The depth of the tables and
// the pictures do not grow with them.
constexpr int kMiary = 3;
using TMiara = std::array<std::size_t, kMiary>;
constexpr TMiara kGranice{TDokumentWydruku::MaksymalnieZnacznikow, TDokumentWydruku::MaksymalnyKosztZnacznikow,
                          TDokumentWydruku::MaksymalnyKoszt};

TMiara Miara(const TDokumentWydruku& dokument)
{
    return {dokument.Znaczniki().Znaczniki, dokument.Znaczniki().Koszt, dokument.Uklad().Koszt};
}

// How many objects more than those of a page measured `baza` keep the
// measure within its bound, when `obiekty` more measured `koszt`.
std::size_t Dopuszczalne(std::size_t baza, std::size_t koszt, std::size_t obiekty, std::size_t granica)
{
    constexpr std::size_t kWszystkie = std::numeric_limits<int>::max();
    if (koszt <= baza || obiekty == 0)
        return kWszystkie;
    if (granica <= baza)
        return 0;
    const long double naObiekt = static_cast<long double>(koszt - baza) / static_cast<long double>(obiekty);
    return static_cast<std::size_t>(std::min<long double>(static_cast<long double>(granica - baza) / naObiekt,
                                                          static_cast<long double>(kWszystkie)));
}

} // namespace

TRozwinietaStrona TStronaWydruku::RozwinIUloz(std::string_view szablon, const std::string& nazwaSzablonu,
                                              TDokumentWydruku& dokument)
{
    // What the page admits depends on the ribbon's choices: a table cut
    // short before starts whole again.
    std::vector<TDaneWydruk*> tabele;
    if (obiekty_.Tabele)
        for (int i = 0; i < obiekty_.Tabele->Count(); ++i)
            obiekty_.Tabele->Items(i)->UstawLimitObiektow(-1);
    UstawLimitGrup(-1);
    TRozwinietaStrona strona = Rozwin(szablon, nazwaSzablonu, false);
    KrokPostepuWydruku();
    // The tables in document order (their markers' order) with the whole
    // objects each holds.
    std::vector<int> dostepne;
    int wszystkie = 0;
    if (obiekty_.Tabele)
        for (int i = 0; i < obiekty_.Tabele->Count(); ++i) {
            TDaneWydruk* t = obiekty_.Tabele->Items(i);
            tabele.push_back(t);
            dostepne.push_back(t->WydrukowaneObiekty());
            wszystkie += dostepne.back();
        }
    if (wszystkie == 0) {
        KrokPostepuWydruku(DlugaStrona(strona.Tekst.size()));
        dokument.UstawStrone(strona.Tekst);
        return strona;
    }
    // The problems are those of the page as first expanded: the objects
    // report what they read once, when they are made.
    const TProblemyWydruku pierwsze = problemy_;
    // A table of a block of maps is one group's (its map, description and
    // data, numbered together): the block ends with the last group whose
    // table holds objects, so that a cut leaves no map without its data,
    // and a page without objects holds the block's one group the template
    // asks for.
    const bool grupy = obiekty_.BlokMap && obiekty_.BlokMap->DaneMapy();
    const auto rozwin = [&](int ile) {
        const bool wszystkieObiekty = ile >= wszystkie;
        int zObiektami = 0;
        for (size_t i = 0; i < tabele.size(); ++i) {
            const int k = std::min(ile, dostepne[i]);
            tabele[i]->UstawLimitObiektow(k == dostepne[i] ? -1 : k);
            if (k > 0)
                zObiektami = static_cast<int>(i) + 1;
            ile -= k;
        }
        if (grupy)
            UstawLimitGrup(wszystkieObiekty ? -1 : zObiektami);
        TRozwinietaStrona s = Rozwin(szablon, nazwaSzablonu, false);
        problemy_ = pierwsze;
        KrokPostepuWydruku();
        return s;
    };
    // One object (the first of a table costs less than the rest, which
    // follow a separator): past a bound, the page without any is what the
    // template holds, refused as it stands when that is past one too.
    TMiara jeden{};
    bool miesciJeden = false;
    {
        TDokumentWydruku proba(*this);
        miesciJeden = proba.UstawStrone(rozwin(1).Tekst);
        jeden = Miara(proba);
        if (!miesciJeden) {
            TDokumentWydruku bez(*this);
            if (!bez.UstawStrone(rozwin(0).Tekst)) {
                rozwin(wszystkie);
                KrokPostepuWydruku(DlugaStrona(strona.Tekst.size()));
                dokument.UstawStrone(strona.Tekst);
                return strona;
            }
        }
    }
    // What an object costs, from a few more: the most the page admits.
    int obiekty = wszystkie;
    if (!miesciJeden) {
        obiekty = 0;
    } else if (wszystkie > 1) {
        const int kilka = std::min(wszystkie, 17);
        TDokumentWydruku proba(*this);
        proba.UstawStrone(rozwin(kilka).Tekst);
        const TMiara miara = Miara(proba);
        for (int m = 0; m < kMiary; ++m)
            if (m < 2 || proba.Uklad().Koszt > 0)
                obiekty = static_cast<int>(std::min<std::size_t>(
                    obiekty, 1 + Dopuszczalne(jeden[m], miara[m], static_cast<std::size_t>(kilka - 1), kGranice[m])));
    }
    // Judged on the page itself: where the tables' objects cost unlike
    // each other, fewer are tried until the page is within its bounds (the
    // page with none is).
    for (;;) {
        strona = rozwin(obiekty);
        KrokPostepuWydruku(DlugaStrona(strona.Tekst.size()));
        if (dokument.UstawStrone(strona.Tekst) || obiekty == 0)
            break;
        const TMiara miara = Miara(dokument);
        std::size_t mniej = static_cast<std::size_t>(obiekty - 1);
        bool zmierzone = false;
        for (int m = 0; m < kMiary && obiekty > 1; ++m)
            if (miara[m] > kGranice[m]) {
                mniej = std::min(
                    mniej, 1 + Dopuszczalne(jeden[m], miara[m], static_cast<std::size_t>(obiekty - 1), kGranice[m]));
                zmierzone = true;
            }
        // Halved when no measure that grows with the objects says by how
        // much.
        obiekty = zmierzone || obiekty <= 1 ? static_cast<int>(mniej) : obiekty / 2;
    }
    if (obiekty < wszystkie) {
        int wydrukowane = 0, razem = 0;
        for (const TDaneWydruk* t : tabele) {
            wydrukowane += t->WydrukowaneObiekty();
            razem += t->LiczbaObiektow();
        }
        problemy_.DodajNiepelna("dane nie mieszczą się na stronie szablonu \"" + nazwaSzablonu + "\"; wydrukowano " +
                                std::to_string(wydrukowane) + " z " + std::to_string(razem) + " obiektów");
    }
    strona.Niepelna = problemy_.Niepelna();
    return strona;
}

namespace {

bool Slowo(const std::string& slowo, const char* wzor)
{
    if (slowo.size() != std::strlen(wzor))
        return false;
    for (size_t i = 0; i < slowo.size(); ++i) {
        char c = slowo[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != wzor[i])
            return false;
    }
    return true;
}

std::string LubSpacja(std::string html) { return html.empty() ? "&nbsp;" : html; }

} // namespace

std::string TStronaWydruku::NumerStrony() const
{
    return obiekty_.NumerStrony ? obiekty_.NumerStrony->HTML() : std::string();
}

int TStronaWydruku::LiczbaGrup() const
{
    return limitGrup_ < 0 ? LiczbaZaznaczonych() : std::min(LiczbaZaznaczonych(), limitGrup_);
}

void TStronaWydruku::UstawLimitGrup(int limit)
{
    limitGrup_ = limit;
    if (obiekty_.BlokMap)
        obiekty_.BlokMap->UstawLimitMap(limit);
    // A map marker past the groups is left empty, but the first always
    // shows (as with no selection).
    if (obiekty_.Mapy)
        obiekty_.Mapy->UstawNaStronie(limit < 0 ? -1 : std::max(1, limit));
}

std::string TStronaWydruku::Dolacz(const TAtrybutyZnacznika& atrybuty)
{
    const std::string& slowo = atrybuty.Slowo();
    const int liczba = LiczbaGrup();
    if (Slowo(slowo, "GEVRA_TYTUL"))
        return LubSpacja(obiekty_.GenerujTytul(atrybuty));
    if (Slowo(slowo, "GEVRA_BLOKMAP"))
        return LubSpacja(obiekty_.GenerujBlokMap(atrybuty, liczba));
    if (Slowo(slowo, "GEVRA_NUMERSTRONY"))
        return LubSpacja(obiekty_.GenerujNumerStrony(atrybuty));
    if (Slowo(slowo, "GEVRA_OPISMAP")) {
        const int n = LicznikOpisow++;
        if (n > 0 && n >= liczba)
            return "&nbsp;";
        return LubSpacja(obiekty_.GenerujOpisMapy(atrybuty, n));
    }
    if (Slowo(slowo, "GEVRA_MAPA")) {
        const int n = LicznikMap++;
        if (n > 0 && n >= liczba)
            return "&nbsp;";
        return LubSpacja(obiekty_.GenerujMape(atrybuty, n, Identyfikator(n)));
    }
    if (Slowo(slowo, "GEVRA_LEGENDA"))
        return LubSpacja(obiekty_.GenerujLegende(atrybuty, WybraneWarstwyLegendy, LegendaNazwyWarstw, LegendaNazwyPol));
    if (Slowo(slowo, "GEVRA_DANE")) {
        const int n = LicznikDanych++;
        if (obiekty_.BlokMap && obiekty_.BlokMap->DaneMapy()) {
            if (n == 0 || n < liczba)
                return LubSpacja(obiekty_.GenerujDane(atrybuty, Zaznaczone, n, Identyfikator(n), WybranePolaDanych));
            return "&nbsp;";
        }
        return LubSpacja(obiekty_.GenerujDane(atrybuty, Zaznaczone, n, -1, WybranePolaDanych));
    }
    return {};
}

const QByteArray* TStronaWydruku::Obraz(const std::string& zrodlo)
{
    if (zrodlo.find("GEVRAMAP") != std::string::npos) {
        // A slot already rendered is found by its src: a laid-out document
        // asks for its pictures in no fixed order.
        if (obiekty_.Mapy)
            for (int i = 0; i < obiekty_.Mapy->Count(); ++i) {
                TMapaWydruk* slot = obiekty_.Mapy->Items(i);
                if (slot->Zrodlo() == zrodlo && !slot->Strumien.isEmpty() &&
                    LicznikObrazowMap >= obiekty_.Mapy->Count())
                    return &slot->Strumien;
            }
        const int n = LicznikObrazowMap;
        if (!obiekty_.Mapy || n >= obiekty_.Mapy->Count() || LiczbaZaznaczonych() < n || !ObrazMapy)
            return nullptr;
        ++LicznikObrazowMap;
        return ObrazMapy(*obiekty_.Mapy->Items(n));
    }
    if (zrodlo.find("GEVRALEG") != std::string::npos) {
        TLegendaWydruk* legenda = obiekty_.Legendy ? obiekty_.Legendy->ZnajdzPoZrodle(zrodlo) : nullptr;
        return legenda && !legenda->Strumien.isEmpty() ? &legenda->Strumien : nullptr;
    }
    // A template's picture lies in the templates folder: a name that would
    // leave it (an absolute path, "..", a URL) is refused.
    std::string nazwa = zrodlo;
    std::replace(nazwa.begin(), nazwa.end(), '\\', '/');
    const bool poza = nazwa.empty() || nazwa[0] == '/' || nazwa.find(':') != std::string::npos ||
                      ("/" + nazwa + "/").find("/../") != std::string::npos;
    if (poza) {
        problemy_.Dodaj("obraz \"" + zrodlo + "\" spoza folderu szablonów");
        return nullptr;
    }
    std::string powod;
    const QByteArray* strumien = obiekty_.Obrazy->PobierzStrumien(SciezkaSzablonu(nazwa), &powod);
    if (!strumien)
        problemy_.Dodaj("obraz \"" + zrodlo + "\": " + powod);
    return strumien;
}

void TStronaWydruku::PrzygotujObrazyMap()
{
    if (!obiekty_.Mapy)
        return;
    for (int i = 0; i < obiekty_.Mapy->NaStronie(); ++i) {
        LicznikObrazowMap = i;
        try {
            Obraz("GEVRAMAP");
        } catch (const std::exception& e) {
            problemy_.Dodaj(std::string("mapa: ") + e.what());
        }
    }
    LicznikObrazowMap = obiekty_.Mapy->Count();
}

TDokumentWydruku::TDokumentWydruku(TStronaWydruku& strona, QObject* parent) : QTextDocument(parent), strona_(strona)
{
    // The layout is made when first asked for, never here: a document with
    // a layout lays out all it is given at once, unwrapped, and again after
    // every change, where a view lays out only what it shows.
    connect(this, &QTextDocument::documentLayoutChanged, this, [this] {
        // Queued: the layout is not to be changed while it reports its size.
        connect(documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &TDokumentWydruku::PoZmianieRozmiaru, Qt::QueuedConnection);
    });
}

std::string TDokumentWydruku::OdmowaZnacznikow(const TZnacznikiHtml& znaczniki)
{
    if (znaczniki.Znaczniki > MaksymalnieZnacznikow)
        return "ponad " + std::to_string(MaksymalnieZnacznikow) + " znaczników HTML na stronie";
    if (znaczniki.Obrazy > MaksymalnieObrazow)
        return "ponad " + std::to_string(MaksymalnieObrazow) + " obrazów na stronie";
    if (znaczniki.Koszt > MaksymalnyKosztZnacznikow)
        return "znaczniki HTML zagnieżdżone zbyt głęboko (do " + std::to_string(znaczniki.Zagniezdzenie) + " poziomów)";
    return {};
}

std::string TDokumentWydruku::OdmowaUkladu(const TUkladStrony& uklad)
{
    if (uklad.Zagniezdzenie > MaksymalneZagniezdzenieTabel)
        return "tabele zagnieżdżone głębiej niż " + std::to_string(MaksymalneZagniezdzenieTabel) + " poziomów";
    if (uklad.Koszt > MaksymalnyKoszt)
        return "tabele zbyt rozbudowane (" + std::to_string(uklad.Komorki) + " komórek, " +
               std::to_string(uklad.Akapity) + " akapitów, do " + std::to_string(uklad.Zagniezdzenie) +
               " poziomów zagnieżdżenia)";
    return {};
}

bool TDokumentWydruku::UstawStrone(const std::string& html)
{
    clear();
    odmowa_.clear();
    obrazy_.clear();
    dekodowania_ = 0;
    uklad_ = {};
    const QString strona = QString::fromStdString(html);
    TProblemyWydruku& problemy = strona_.Problemy();
    znaczniki_ = PoliczZnacznikiHtml(strona);
    std::string odmowa = OdmowaZnacznikow(znaczniki_);
    if (odmowa.empty()) {
        // Read, not laid out: the layout is made when first asked for.
        setHtml(strona);
        uklad_ = ZmierzDokument(*this);
        odmowa = OdmowaUkladu(uklad_);
    }
    if (!odmowa.empty()) {
        clear();
        odmowa_ = odmowa + "; strony nie ułożono";
        problemy.Dodaj(odmowa_);
        return false;
    }
    if (PodzielDlugieSlowa(*this, MaksymalneSlowo) > 0)
        problemy.Dodaj("tekst bez odstępów dłuższy niż " + std::to_string(MaksymalneSlowo) +
                       " znaków; podzielono go, by dał się ułożyć");
    PodzielDlugieAkapity(*this, MaksymalnyAkapit);
    return true;
}

namespace {

QString TekstHtml(const std::string& html)
{
    return QTextDocumentFragment::fromHtml(QString::fromStdString(html)).toPlainText().trimmed();
}

} // namespace

std::vector<QString> TDokumentWydruku::Zamkniecie() const
{
    std::vector<QString> teksty{TekstHtml(kStopkaSzablonu)};
    if (const QString numer = TekstHtml(strona_.NumerStrony()); !numer.isEmpty())
        teksty.push_back(numer);
    return teksty;
}

void TDokumentWydruku::PoZmianieRozmiaru()
{
    if (textWidth() == szerokoscUlozenia_)
        return;
    szerokoscUlozenia_ = textWidth();
    UlozTabeleObokPlywajacych(*this);
}

QVariant TDokumentWydruku::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QTextDocument::loadResource(type, name);
    // Qt asks again at every layout and every page drawn; a big picture
    // takes seconds to decode.
    const QString klucz = name.toString();
    if (const auto znany = obrazy_.constFind(klucz); znany != obrazy_.constEnd())
        return znany.value();
    QImage obraz;
    try {
        if (const QByteArray* strumien = strona_.Obraz(klucz.toStdString())) {
            ++dekodowania_;
            if (!obraz.loadFromData(*strumien))
                obraz = QImage();
        }
    } catch (const std::exception& e) {
        // A picture that fails leaves its place empty; the page goes on.
        strona_.Problemy().Dodaj(std::string("obraz \"") + klucz.toStdString() + "\": " + e.what());
    }
    // An empty picture of no size: the img's own size keeps its place.
    obrazy_.insert(klucz, obraz);
    return obraz;
}

// --------------------------------------------------------------- helpers

const QByteArray* RenderujMapeWokolObiektu(TGIS_Viewer& viewer, TGIS_LayerVector* warstwa, TMapaWydruk& slot)
{
    if (slot.Szerokosc() <= 0 || slot.Wysokosc() <= 0)
        return nullptr;
    const TGIS_Point a = viewer.ScreenToMap(GisIntPoint(0, 0));
    const TGIS_Point b = viewer.ScreenToMap(GisIntPoint(slot.Szerokosc(), slot.Wysokosc()));
    const double hw = std::fabs(b.X - a.X) / 2;
    const double hh = std::fabs(b.Y - a.Y) / 2;
    TGIS_Point c = viewer.Center();
    if (slot.Uid != -1 && warstwa)
        if (TGIS_Shape* ksztalt = warstwa->GetShape(slot.Uid))
            c = ksztalt->GetCentroid();
    const TGIS_Extent zasieg = GisExtent(c.X - hw, c.Y - hh, c.X + hw, c.Y + hh);
    const std::string plik = KatalogTymczasowyWydruku() + "/" + slot.NazwaPliku();
    if (!viewer.ExportToImage(plik, zasieg, slot.Szerokosc(), slot.Wysokosc(), 100, 0, 96))
        return nullptr;
    QFile wynik(QString::fromStdString(plik));
    if (!wynik.open(QIODevice::ReadOnly))
        return nullptr;
    slot.Strumien = wynik.readAll();
    return &slot.Strumien;
}

namespace {

// How far a page may be shrunk so that its footer does not go out alone
// on a sheet of its own.
constexpr double kZmniejszenieDlaStopki = 0.9;
constexpr double kKrokZmniejszeniaDlaStopki = 0.98;
// How many times the sheets are found again after lines beside floats
// moved down.
constexpr int kNawrotyOdsuniecia = 3;

// Ends the sheet before the last higher where the page allows, so that the
// page's closing, alone on the last sheet, has some of the page with it;
// false where it does not.
bool DolaczDoZamkniecia(QTextDocument& dokument, std::vector<double>& granice, double wysokosc,
                        const std::vector<QString>& zamkniecie)
{
    std::vector<double> nowe = granice;
    // A paragraph the new end parts is split there as the other ends split
    // theirs, which may move what follows a little: the end is found again
    // on the split layout.
    for (int proba = 0; proba < 2; ++proba) {
        const double koniec = KoniecPrzedOstatnim(dokument, granice, wysokosc, zamkniecie);
        if (koniec < 0)
            return false;
        nowe[nowe.size() - 2] = koniec;
        nowe.back() = koniec + wysokosc;
        if (PodzielAkapityNaGranicach(dokument, nowe) == 0)
            break;
    }
    granice = std::move(nowe);
    return true;
}

} // namespace

bool DrukujDokument(QTextDocument& dokument, QPagedPaintDevice& urzadzenie, const QMarginsF& marginesy,
                    int* zmniejszoneObrazy)
{
    QPageLayout uklad = urzadzenie.pageLayout();
    uklad.setUnits(QPageLayout::Millimeter);
    uklad.setMode(QPageLayout::StandardMode);
    uklad.setMinimumMargins(QMarginsF());
    uklad.setMargins(marginesy);
    urzadzenie.setPageLayout(uklad);
    // Templates are laid out in pixels of 96 to the inch, whatever the
    // screen: the page is laid out on sheets of that many pixels and each
    // is drawn scaled to the device.
    // Qt writes the paper in whole points (A5's 595.28 as 595) and keeps the
    // margins: a sheet holds what stands between them on that paper.
    const QPageLayout papier = urzadzenie.pageLayout();
    const QSizeF wPunktach = papier.fullRectPoints().size().toSizeF().shrunkBy(papier.margins(QPageLayout::Point));
    const QSizeF arkusz = papier.paintRect(QPageLayout::Inch).size().boundedTo(wPunktach / 72.0) * 96.0;
    double zmniejszenie = 1;
    // Laid out at the sheet's width only, on no pages of Qt's own: Qt would
    // draw a table's borders at each of its page ends, which are not the
    // sheets' (page_breaks.h), through the text of the rows there.
    const auto uloz = [&] {
        dokument.setTextWidth(arkusz.width() / zmniejszenie);
        UlozTabeleObokPlywajacych(dokument);
        PodzielPrzedZawinietymiObrazami(dokument);
    };
    uloz();
    // What the layout puts at a sheet's end Qt may draw up to
    // RozmycieRysowania past it: the sheets are found that much shorter at
    // each end, and each is drawn that far down the paper, so that all it
    // draws stands within the printable area; what reaches past the sheet's
    // own ends is clipped there, as it belongs to its neighbour.
    const double rozmycie = RozmycieRysowania(dokument);
    const auto wysokoscArkusza = [&] { return arkusz.height() / zmniejszenie - 2 * rozmycie; };
    // A page wider than the paper (a template's fixed table width beside
    // wide margins) is shrunk to the paper's width rather than cut off at
    // its right margin.
    // Never so far that its text cannot be read: such a page is refused
    // before anything is drawn.
    const double czytelne = NajmniejszeZmniejszenie(dokument);
    const double szerokosc = dokument.documentLayout()->documentSize().width();
    if (szerokosc > arkusz.width() + 0.5) {
        zmniejszenie = arkusz.width() / szerokosc;
        if (zmniejszenie < czytelne)
            throw EStronaNieczytelna(OdmowaSzerokosci(dokument, arkusz.width(), zmniejszenie));
        uloz();
    }
    // A picture taller than a sheet cannot be broken between lines: it is
    // scaled onto one sheet rather than cut at its end. The tables beside
    // a float it narrowed are placed again.
    const int zmniejszone = ZmniejszObrazyDoArkusza(dokument, wysokoscArkusza());
    if (zmniejszone > 0)
        uloz();
    if (zmniejszoneObrazy)
        *zmniejszoneObrazy = zmniejszone;
    // A page its closing's height too tall (its footer and page number) is
    // shrunk a little rather than print them alone on a sheet; past that
    // the sheet before ends higher, and where nothing of the page can move
    // the closing is left out.
    const auto* strona = dynamic_cast<const TDokumentWydruku*>(&dokument);
    const std::vector<QString> zamkniecie =
        strona ? strona->Zamkniecie() : std::vector<QString>{TekstHtml(kStopkaSzablonu)};
    std::vector<double> granice = GraniceArkuszy(dokument, wysokoscArkusza());
    const double bezZmniejszenia = zmniejszenie;
    const double najmniejsze = std::max(zmniejszenie * kZmniejszenieDlaStopki, czytelne);
    while (OstatniArkuszTylkoZ(dokument, granice, zamkniecie) &&
           zmniejszenie * kKrokZmniejszeniaDlaStopki >= najmniejsze) {
        zmniejszenie *= kKrokZmniejszeniaDlaStopki;
        uloz();
        granice = GraniceArkuszy(dokument, wysokoscArkusza());
    }
    // Shrinking that did not help is taken back.
    if (zmniejszenie != bezZmniejszenia && OstatniArkuszTylkoZ(dokument, granice, zamkniecie)) {
        zmniejszenie = bezZmniejszenia;
        uloz();
    }
    // At the width the page is printed at: a line moved below the floats
    // at another would stand lower than it needs. The lines a sheet's end
    // moves down lay the floats beside them out anew, which may leave a
    // line a room too narrow again: the sheets are found again after.
    OdsunLinieOdPlywajacych(dokument);
    granice = UlozArkusze(dokument, wysokoscArkusza());
    for (int i = 0; i < kNawrotyOdsuniecia && OdsunLinieOdPlywajacych(dokument) > 0; ++i)
        granice = UlozArkusze(dokument, wysokoscArkusza());
    if (OstatniArkuszTylkoZ(dokument, granice, zamkniecie) &&
        !DolaczDoZamkniecia(dokument, granice, wysokoscArkusza(), zamkniecie))
        granice.pop_back();
    const double szerokoscArkusza = arkusz.width() / zmniejszenie;
    QPainter malarz;
    if (!malarz.begin(&urzadzenie))
        return false;
    const double skala = urzadzenie.logicalDpiX() / 96.0 * zmniejszenie;
    const int arkusze = static_cast<int>(granice.size()) - 1;
    const TObrazyArkusza obrazy(*dokument.documentLayout());
    for (int i = 0; i < arkusze; ++i) {
        KrokPostepuWydruku();
        if (i > 0 && !urzadzenie.newPage())
            return false;
        malarz.save();
        malarz.scale(skala, skala);
        malarz.translate(0, rozmycie - granice[i]);
        malarz.setClipRect(QRectF(0, granice[i], szerokoscArkusza, granice[i + 1] - granice[i]));
        QAbstractTextDocumentLayout::PaintContext kontekst;
        kontekst.clip = ObszarArkusza(dokument, granice, i, szerokoscArkusza);
        dokument.documentLayout()->draw(&malarz, kontekst);
        malarz.restore();
    }
    return malarz.end();
}

bool DrukujDoPdf(QTextDocument& dokument, const std::string& plik, bool poziomo)
{
    QPrinter drukarka(QPrinter::HighResolution);
    drukarka.setOutputFormat(QPrinter::PdfFormat);
    drukarka.setOutputFileName(QString::fromStdString(plik));
    drukarka.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                       poziomo ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    return DrukujDokument(dokument, drukarka, QMarginsF(10, 10, 10, 10)) && QFile::exists(QString::fromStdString(plik));
}
