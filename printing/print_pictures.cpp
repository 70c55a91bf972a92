/*
 * Names, loads, lays out and exports the pictures of a printed page. A map or legend picture takes
 * a file name as it is constructed, keeps its JPEG bytes in memory and has its file deleted when
 * its collection is destroyed. Template pictures are read from disk on the first request for their
 * path and then served from the cache. The legend collection arranges its shown pictures and their
 * descriptions in an HTML table. For an export, each collection adds its bytes to one shared
 * batch, and nothing takes its final place until the batch is committed.
 */
#include "printing/print_pictures.h"

#include "model/base/file_routines.h"
#include "model/base/text_conversions.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "printing/print_layout.h"
#include "printing/print_markers.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

GEVRA_PUBLISH(TGrafikaWydruk, TObiektWydruk, "TGrafikaWydruk", p) {}
GEVRA_PUBLISH(TMapaWydruk, TGrafikaWydruk, "TMapaWydruk", p) {}
GEVRA_PUBLISH(TMapy_MapaWydruk, TObjectCollection, "TMapy_MapaWydruk", p) {}
GEVRA_PUBLISH(TObrazWydruk, TObjectCollectionItem, "TObrazWydruk", p) {}
GEVRA_PUBLISH(TObrazy_ObrazWydruk, TObjectCollection, "TObrazy_ObrazWydruk", p) {}
GEVRA_PUBLISH(TLegendaWydruk, TGrafikaWydruk, "TLegendaWydruk", p) {}
GEVRA_PUBLISH(TLegendy_LegendaWydruk, TObjectCollection, "TLegendy_LegendaWydruk", p) {}

// An empty folder gives the bare name, a relative path, and not "/a.jpg" at the root. A backslash
// also counts as a closing separator: "out" gives "out/a.jpg", while "out/" and "out\" get nothing
// inserted.
std::string ZFolderem(const std::string& folder, const std::string& nazwa)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder + nazwa;
    return folder + "/" + nazwa;
}

TZapisEksportu::TZapisEksportu(bool naDysk) : naDysk_(naDysk) {}

// Defined here because the header only forward-declares TSafeFileWriter, and destroying the
// unique_ptr elements needs the complete type.
TZapisEksportu::~TZapisEksportu() = default;

void TZapisEksportu::Dodaj(const std::string& sciezka, std::string_view bajty)
{
    // A folder where the file should be would refuse only the rename, when
    // other files may have taken their places already.
    std::error_code ec;
    // With the error code passed in, a path that does not exist yet simply counts as no folder
    // instead of throwing.
    if (std::filesystem::is_directory(sciezka, ec))
        throw Exception(KomunikatBleduZapisu(sciezka, std::strerror(EISDIR)));
    // A file added again is written again: the later bytes take its place.
    std::erase_if(pliki_, [&](const auto& p) { return p.first == sciezka; });
    // The writer joins the list only after it has been written and closed, so a throw below
    // destroys it uncommitted and the list keeps finished files only. An earlier entry for the
    // same path is already gone by then.
    auto plik = std::make_unique<TSafeFileWriter>();
    plik->SetPutOnDisk(naDysk_);
    // A failed open or write is not handled here; the Ok and Close test below covers them
    // together, and errno is read there before anything else can change it.
    if (plik->Open(sciezka))
        plik->Write(bajty);
    // Closed at once: a page of many pictures holds no descriptor each.
    if (!plik->Ok() || !plik->Close())
        throw Exception(KomunikatBleduZapisu(sciezka, std::strerror(errno)));
    pliki_.emplace_back(sciezka, std::move(plik));
}

// Files take their places one by one. If the second of three fails, the first has already replaced
// its older file and the third has not, which is why Dodaj does all it can fail at beforehand.
void TZapisEksportu::Zatwierdz()
{
    for (auto& [sciezka, plik] : pliki_)
        if (!plik->Commit())
            throw Exception(KomunikatBleduZapisu(sciezka, std::strerror(errno)));
    pliki_.clear();
}

void ZapiszStrumien(const QByteArray& strumien, const std::string& folder, const std::string& nazwa,
                    TZapisEksportu& zapis)
{
    // The length is passed explicitly because picture bytes contain zeros, which would end a C
    // string early. The view only borrows the bytes, so the array must live until Dodaj returns.
    zapis.Dodaj(ZFolderem(folder, nazwa),
                std::string_view(strumien.constData(), static_cast<size_t>(strumien.size())));
}

bool UtworzFolderObrazow(const std::string& folder)
{
    if (QDir(QString::fromStdString(folder)).exists())
        return false;
    // mkdir makes the last level only, so the parent folder must already stand. A plain file of
    // that name also ends here, as it does not count as an existing folder.
    if (!QDir().mkdir(QString::fromStdString(folder)))
        throw Exception("Nie można utworzyć folderu: " + folder + ".");
    return true;
}

// --------------------------------------------------------------- pictures

TGrafikaWydruk::TGrafikaWydruk(TObjectCollection* collection) : TGrafikaWydruk(collection, {}) {}

TGrafikaWydruk::TGrafikaWydruk(TObjectCollection* collection, const std::string& prefiks) : TObiektWydruk(collection)
{
    // Taking the name has a side effect on disk: constructing a picture leaves an empty file in
    // the folder of rendered pictures when that folder exists.
    NadajNazwe(prefiks);
}

TGrafikaWydruk::~TGrafikaWydruk() = default;

namespace {
// Set by the print window when the program's folder cannot hold the
// pictures; names are taken and files deleted where they are rendered.
std::string& KatalogZastepczy()
{
    // One value shared by all pictures of the process, created on first use.
    static std::string folder;
    return folder;
}
} // namespace

std::string TGrafikaWydruk::KatalogTymczasowy()
{
    if (!KatalogZastepczy().empty())
        return KatalogZastepczy();
    // Empty when the run's temporary folder cannot be made: the callers then
    // take no name and delete nothing.
    try {
        return KatalogTymczasowyWydruku() + "/";
    } catch (const std::exception&) {
        return {};
    }
}

void TGrafikaWydruk::UstawKatalogTymczasowy(const std::string& folder)
{
    // The closing '/' is added here so that users of the folder can append a file name directly.
    // Pictures store their name without the folder, so set this before the first picture is named;
    // otherwise UsunPlik looks in a different folder from the one where the name was taken.
    KatalogZastepczy() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

void TGrafikaWydruk::NadajNazwe(const std::string& prefiks)
{
    const int indeks = GetCollection() ? GetCollection()->Count() : 0;
    // The time has a resolution of one second, so two pictures with the same prefix and index made
    // within a second get the same base name; the loop below tells them apart.
    const std::string podstawa =
        prefiks + std::to_string(indeks) + "_" + QDateTime::currentDateTime().toString("yyMMdd_hhmmss").toStdString();
    const std::string folder = KatalogTymczasowy();
    // Without the folder there is nothing to take; the print window makes
    // it before any picture is asked for.
    const bool jestFolder = !folder.empty() && QDir(QString::fromStdString(folder)).exists();
    nazwaPliku_ = podstawa + ".jpg";
    for (int licznik = 2; jestFolder && licznik < 10000; ++licznik) {
        // O_EXCL makes the check and the creation a single step, so two programs cannot both take
        // one name. A separate existence test would leave a gap between them.
        const int fd = ::open((folder + nazwaPliku_).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        // Only a name already in use is worth another try. On any other error, such as a missing
        // write permission, the current name is kept without a file, and the picture can still be
        // served from memory.
        if (errno != EEXIST)
            break;
        nazwaPliku_ = podstawa + "_" + std::to_string(licznik) + ".jpg";
    }
    // The page refers to the picture by its bare file name, without the folder; ZnajdzPoZrodle
    // looks legends up by the same text.
    zrodlo_ = nazwaPliku_;
}

void TGrafikaWydruk::UsunPlik(std::initializer_list<const char*> rozszerzeniaBoczne) const
{
    const std::string folder = KatalogTymczasowy();
    // Without this check an empty folder would turn the path into a relative one and delete from
    // the working directory.
    if (folder.empty() || nazwaPliku_.empty())
        return;
    QFile::remove(QString::fromStdString(folder + nazwaPliku_));
    // Side files share the stem, counter included: "x_2.jpg" with ".JFW" removes "x_2.JFW" and
    // "x_2.jfw". Removing a file that is not there does no harm.
    const std::string bezRozszerzenia = nazwaPliku_.substr(0, nazwaPliku_.rfind('.'));
    for (const char* r : rozszerzeniaBoczne) {
        // The image export writes its side files in either case.
        QFile::remove(QString::fromStdString(folder + bezRozszerzenia + r));
        QFile::remove(QString::fromStdString(folder + bezRozszerzenia + QString(r).toLower().toStdString()));
    }
}

void TGrafikaWydruk::SetSzerokosc(int wartosc)
{
    // An unchanged value returns before PoZmianieWlasnosci, so setting the same attributes again
    // does not count as a change. The other setters of this class keep the same rule.
    if (wartosc == szerokosc_)
        return;
    szerokosc_ = wartosc;
    PoZmianieWlasnosci();
}

void TGrafikaWydruk::SetWysokosc(int wartosc)
{
    if (wartosc == wysokosc_)
        return;
    wysokosc_ = wartosc;
    PoZmianieWlasnosci();
}

void TGrafikaWydruk::SetGruboscRamki(int wartosc)
{
    if (wartosc == gruboscRamki_)
        return;
    gruboscRamki_ = wartosc;
    PoZmianieWlasnosci();
}

void TGrafikaWydruk::SetKolorRamki(TKolorWydruku wartosc)
{
    if (wartosc == kolorRamki_)
        return;
    kolorRamki_ = wartosc;
    PoZmianieWlasnosci();
}

void TGrafikaWydruk::SetStylRamki(TStylRamkiWydruku wartosc)
{
    if (wartosc == stylRamki_)
        return;
    stylRamki_ = wartosc;
    PoZmianieWlasnosci();
}

void TGrafikaWydruk::GenerujHTML()
{
    // The style is written only for a frame of non-zero thickness, while the frame attribute below
    // is written in either case.
    const std::string styl =
        gruboscRamki_ != 0 ? AtrybutStylu(StylRamkiTekst(gruboscRamki_, kolorRamki_, stylRamki_)) : std::string();
    // A negative index is raised to 0, so the identifier is never negative.
    html_ = "<img " + AtrybutIdentyfikatora(std::to_string(std::max(GetIndex(), 0))) + " " +
            AtrybutSzerokosci(szerokosc_) + " " + AtrybutWysokosci(wysokosc_) + " " + AtrybutWyrownania(Wyrownanie()) +
            " " + AtrybutRamki(gruboscRamki_) + " " + styl + " " + AtrybutZrodla(zrodlo_) + "/>";
}

// ------------------------------------------------------------ map slots

TMapaWydruk::TMapaWydruk(TObjectCollection* collection) : TGrafikaWydruk(collection, "GEVRAMAP_") {}

TMapy_MapaWydruk::TMapy_MapaWydruk() : TObjectCollection(TMapaWydruk::StaticClassInfo()) {}

TMapy_MapaWydruk::~TMapy_MapaWydruk()
{
    // Must happen in this body: the base class destructor runs after it, and the items are still
    // needed for their file names.
    for (int i = 0; i < Count(); ++i)
        Items(i)->UsunPlik({".JFW", ".JGW", ".tab"});
}

void TMapy_MapaWydruk::SetGenerowanie(bool wartosc)
{
    if (wartosc == generowanie_)
        return;
    generowanie_ = wartosc;
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetGenerowanie(wartosc);
}

void TMapy_MapaWydruk::ZapiszObrazy(const std::string& folder, TZapisEksportu& zapis) const
{
    // Stops at NaStronie, not Count: with 6 slots and 4 left on the page, the first 4 are
    // exported; with -1 all 6 are.
    for (int i = 0; i < NaStronie(); ++i)
        ZapiszStrumien(Items(i)->Strumien, folder, Items(i)->NazwaPliku(), zapis);
}

void TMapy_MapaWydruk::UstawGruboscRamki(int wartosc)
{
    // Goes over all slots, also those a shortened page does not show, so they have the same frame
    // if they come back. The colour and style setters below do likewise.
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetGruboscRamki(wartosc);
}

void TMapy_MapaWydruk::UstawKolorRamki(TKolorWydruku wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetKolorRamki(wartosc);
}

void TMapy_MapaWydruk::UstawStylRamki(TStylRamkiWydruku wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetStylRamki(wartosc);
}

// ------------------------------------------------------ template pictures

namespace {

std::string CzescNazwy(const std::string& sciezka)
{
    // Both separators count, since template paths may be written in the Windows way:
    // "img\logo.png" gives "logo.png". A path without a separator is returned whole.
    const size_t k = sciezka.find_last_of("/\\");
    return k == std::string::npos ? sciezka : sciezka.substr(k + 1);
}

} // namespace

bool TObrazWydruk::SetSciezka(const std::string& sciezka, std::string& powod)
{
    // The path is stored as given, because Znajdz compares it with later requests; only the local
    // copy has its backslashes turned round for opening. The old bytes are cleared first, so after
    // a failure the object holds the new path and no picture.
    sciezka_ = sciezka;
    nazwa_ = CzescNazwy(sciezka);
    Strumien.clear();
    std::string lokalna = sciezka;
    std::replace(lokalna.begin(), lokalna.end(), '\\', '/');
    QFile plik(QString::fromStdString(lokalna));
    if (!plik.open(QIODevice::ReadOnly)) {
        powod = "nie można odczytać pliku";
        return false;
    }
    // Checked before reading, so an oversized file is never loaded into memory. A file of exactly
    // the limit is still accepted.
    if (plik.size() > TObrazy_ObrazWydruk::MaksymalnyRozmiarPliku) {
        powod = "plik jest za duży";
        return false;
    }
    QByteArray bajty = plik.readAll();
    QBuffer bufor(&bajty);
    bufor.open(QIODevice::ReadOnly);
    QImageReader czytnik(&bufor);
    // The reader takes the size and format from the data without decoding the pixels, so the side
    // limit is checked cheaply: 20000 pixels pass, 20001 do not.
    const QSize rozmiar = czytnik.size();
    if (!czytnik.canRead()) {
        powod = "to nie jest obraz";
        return false;
    }
    if (rozmiar.width() > TObrazy_ObrazWydruk::MaksymalnyBok || rozmiar.height() > TObrazy_ObrazWydruk::MaksymalnyBok) {
        powod = "obraz jest za duży";
        return false;
    }
    // Moved only after the last use of the reader, whose buffer points at this array. The file's
    // own bytes are kept, not a re-encoded picture.
    Strumien = std::move(bajty);
    return true;
}

TObrazy_ObrazWydruk::TObrazy_ObrazWydruk() : TObjectCollection(TObrazWydruk::StaticClassInfo()) {}

// Paths are compared as exact text, so "a/b.png" and "a\b.png" are cached as two entries.
TObrazWydruk* TObrazy_ObrazWydruk::Znajdz(const std::string& sciezka) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Sciezka() == sciezka)
            return Items(i);
    return nullptr;
}

// The returned pointer leads into the cached item, which the collection owns; do not keep it past
// the item's deletion. The reason is written only on failure, so the caller's text stays as it was
// otherwise.
const QByteArray* TObrazy_ObrazWydruk::PobierzStrumien(const std::string& sciezka, std::string* powod)
{
    if (TObrazWydruk* obraz = Znajdz(sciezka))
        return &obraz->Strumien;
    auto* obraz = static_cast<TObrazWydruk*>(Add());
    std::string przyczyna;
    if (!obraz->SetSciezka(sciezka, przyczyna)) {
        // The item was added before the read was tried, so it has to be taken out again, or the
        // next request would find it and get empty bytes.
        Delete(obraz->GetIndex());
        if (powod)
            *powod = przyczyna;
        return nullptr;
    }
    return &obraz->Strumien;
}

void TObrazy_ObrazWydruk::ZapiszObrazy(const std::string& folder, TZapisEksportu& zapis) const
{
    for (int i = 0; i < Count(); ++i)
        ZapiszStrumien(Items(i)->Strumien, folder, CzescNazwy(Items(i)->Sciezka()), zapis);
}

// ---------------------------------------------------------------- legends

TLegendaWydruk::TLegendaWydruk(TObjectCollection* collection)
    : TGrafikaWydruk(collection, "GEVRALEG_"), opis_(std::make_unique<TTekstWydruk>())
{
    // Equals the column width used by the block's table. Assigned directly, so no change is
    // reported from within the constructor.
    szerokosc_ = TLegendy_LegendaWydruk::SzerokoscLegendy;
    opis_->SetGenerowanie(true);
    opis_->SetRozmiar(12);
    opis_->SetWyrownanie(2);
    // Leaves the description's switch off, matching the collection's generowanie_, which also
    // starts false; the collection passes on only changes of that flag.
    opis_->SetGenerowanie(false);
}

TLegendaWydruk::~TLegendaWydruk() = default;

// The line break is added between the encoded names, so it stays markup while the names do not.
// With both switches off the text is empty.
std::string TLegendaWydruk::TekstOpisu() const
{
    // Names are the user's text, not markup.
    if (pokazNazweWarstwy_ && pokazNazwePola_)
        return KodujHTML(NazwaWarstwy) + "<br/>" + KodujHTML(NazwaPola);
    if (pokazNazweWarstwy_)
        return KodujHTML(NazwaWarstwy);
    if (pokazNazwePola_)
        return KodujHTML(NazwaPola);
    return {};
}

void TLegendaWydruk::SetPokazNazweWarstwy(bool wartosc)
{
    if (wartosc == pokazNazweWarstwy_)
        return;
    pokazNazweWarstwy_ = wartosc;
    // The text is rebuilt only when a switch changes. The two names are plain fields, so assign
    // them before turning the switches on; a name changed later does not reach the description by
    // itself.
    opis_->SetTekst(TekstOpisu());
}

void TLegendaWydruk::SetPokazNazwePola(bool wartosc)
{
    if (wartosc == pokazNazwePola_)
        return;
    pokazNazwePola_ = wartosc;
    opis_->SetTekst(TekstOpisu());
}

void TLegendaWydruk::UstawObraz(const QByteArray& jpeg)
{
    // Stored before the folder is looked at, so a missing folder costs only the file, not the
    // picture.
    Strumien = jpeg;
    const std::string folder = KatalogTymczasowy();
    if (folder.empty())
        return;
    QFile plik(QString::fromStdString(folder + NazwaPliku()));
    // The file only backs the name taken; the page reads the bytes.
    if (plik.open(QIODevice::WriteOnly))
        plik.write(jpeg);
}

TLegendy_LegendaWydruk::TLegendy_LegendaWydruk()
    : TObjectCollection(TLegendaWydruk::StaticClassInfo()), naglowek_(std::make_unique<TTekstWydruk>())
{
    naglowek_->SetGenerowanie(true);
    naglowek_->SetTekst("Legenda:");
    naglowek_->SetRozmiar(12);
    naglowek_->SetStyl(stPogrubienie);
    naglowek_->SetWyrownanie(1);
    naglowek_->SetGenerowanie(false);
    // Generated explicitly once the switch is off, because the block's GenerujHTML is const and
    // only reads the header's finished HTML.
    naglowek_->GenerujHTML();
}

TLegendy_LegendaWydruk::~TLegendy_LegendaWydruk()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->UsunPlik();
}

void TLegendy_LegendaWydruk::SetGenerowanie(bool wartosc)
{
    if (wartosc == generowanie_)
        return;
    generowanie_ = wartosc;
    naglowek_->SetGenerowanie(wartosc);
    for (int i = 0; i < Count(); ++i) {
        Items(i)->SetGenerowanie(wartosc);
        // The description is a separate object outside the collection, so it needs its own call
        // beside the picture's.
        Items(i)->OpisLegendy().SetGenerowanie(wartosc);
    }
}

// Reaches only the legends present now. One added later starts with both switches off, and calling
// this again with the same value returns early, so whoever adds a legend must set its switches
// too.
void TLegendy_LegendaWydruk::SetPokazNazwyWarstw(bool wartosc)
{
    if (wartosc == pokazNazwyWarstw_)
        return;
    pokazNazwyWarstw_ = wartosc;
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetPokazNazweWarstwy(wartosc);
}

void TLegendy_LegendaWydruk::SetPokazNazwyPol(bool wartosc)
{
    if (wartosc == pokazNazwyPol_)
        return;
    pokazNazwyPol_ = wartosc;
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetPokazNazwePola(wartosc);
}

TLegendaWydruk* TLegendy_LegendaWydruk::ZnajdzPoZrodle(const std::string& nazwa) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Zrodlo() == nazwa)
            return Items(i);
    return nullptr;
}

void TLegendy_LegendaWydruk::UstawCzcionke(const std::string& wartosc)
{
    // The text setters change the descriptions only; the block's header is a separate object,
    // reached through Naglowek. The frame setters further down act on the pictures instead.
    for (int i = 0; i < Count(); ++i)
        Items(i)->OpisLegendy().SetCzcionka(wartosc);
}

void TLegendy_LegendaWydruk::UstawRozmiar(int wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->OpisLegendy().SetRozmiar(wartosc);
}

void TLegendy_LegendaWydruk::UstawKolor(TKolorWydruku wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->OpisLegendy().SetKolor(wartosc);
}

void TLegendy_LegendaWydruk::PrzelaczStyl(int element)
{
    // Each new style is worked out from that description's own current style, so legends that
    // differed before are not brought to one common style.
    for (int i = 0; i < Count(); ++i)
        Items(i)->OpisLegendy().SetStyl(PrzelaczonyStyl(Items(i)->OpisLegendy().Styl(), element));
}

void TLegendy_LegendaWydruk::UstawWyrownanie(TWyrownanieWydruku wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->OpisLegendy().SetWyrownanie(wartosc);
}

void TLegendy_LegendaWydruk::UstawGruboscRamki(int wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetGruboscRamki(wartosc);
}

void TLegendy_LegendaWydruk::UstawKolorRamki(TKolorWydruku wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetKolorRamki(wartosc);
}

void TLegendy_LegendaWydruk::UstawStylRamki(TStylRamkiWydruku wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetStylRamki(wartosc);
}

std::string TLegendy_LegendaWydruk::GenerujHTML() const
{
    bool ktoras = false;
    for (int i = 0; i < Count() && !ktoras; ++i)
        ktoras = Items(i)->Wyswietlana;
    // With no legend shown the header is left out as well, not just the rows.
    if (!ktoras)
        return "&nbsp;";
    const int w = SzerokoscBloku;
    // Each column is counted with 6 extra pixels, so that two or more columns have room for gaps.
    // A block 640 wide gives 640 / 196 = 3 columns; a block narrower than 196, or of width 0,
    // still gets one.
    int a = w / (SzerokoscLegendy + 6);
    if (a <= 0)
        a = 1;
    // Spreads the leftover width over the gaps between columns: for 640 and 3 columns, (640 - 570)
    // / 2 = 35. Halves normally round to the even number, so 36.5 becomes 36. A single column has
    // no gap, and the check avoids dividing by zero.
    const int g = a < 2 ? 0 : static_cast<int>(std::nearbyint(static_cast<double>(w - SzerokoscLegendy * a) / (a - 1)));
    const std::string przerwa =
        g > 0 ? "<td " + TObiektWydruk::AtrybutSzerokosci(g) + "  valign=\"middle\">&nbsp;</td>" : std::string();
    // The spacer is one cell spanning the columns and the gaps between them: 3 columns and 2 gaps
    // make 2 * 3 - 1 = 5.
    const std::string odstep = "<tr><td " + TObiektWydruk::AtrybutSzerokosci(w) + " " +
                               TObiektWydruk::AtrybutWysokosci(10) + " " +
                               TObiektWydruk::AtrybutRozpietosci(2 * a - 1) + ">&nbsp;</td></tr>";
    const bool opisy = pokazNazwyWarstw_ || pokazNazwyPol_;
    const std::string szer = TObiektWydruk::AtrybutSzerokosci(SzerokoscLegendy);
    std::string wiersze;
    int j = 0;
    while (j < Count()) {
        std::string obrazy;
        std::string podpisy;
        // Pictures and descriptions are built in the same pass, so each description lands in the
        // column of its picture. With 3 columns and legends 0 to 4, of which 1 is hidden, the
        // first row takes 0, 2 and 3, and the second takes 4 and two blank cells.
        for (int kolumna = 0; kolumna < a; ++kolumna) {
            if (kolumna > 0) {
                obrazy += przerwa;
                podpisy += przerwa;
            }
            while (j < Count() && !Items(j)->Wyswietlana)
                ++j;
            if (j < Count()) {
                obrazy += "<td " + szer + "  valign=\"top\">" + Items(j)->HTML() + "</td>";
                podpisy += "<td " + szer + "  valign=\"middle\">" + Items(j)->OpisLegendy().HTML() + "</td>";
            } else {
                // Blank cells fill up a short row so that it keeps the cell count the spacer rows
                // span.
                obrazy += "<td " + szer + "  valign=\"top\">&nbsp;</td>";
                podpisy += "<td " + szer + "  valign=\"middle\">&nbsp;</td>";
            }
            // May step past the end while a row is being filled; each use of j is guarded by a
            // comparison with Count.
            ++j;
        }
        wiersze += "<tr valign=\"middle\">" + obrazy + "</tr>" + odstep;
        if (opisy)
            wiersze += "<tr valign=\"middle\">" + podpisy + "</tr>" + odstep;
    }
    const int rozpietosc = 2 * a - 1;
    const std::string naglowek = "<tr valign=\"middle\"><td " + TObiektWydruk::AtrybutSzerokosci(w) + " " +
                                 (rozpietosc > 0 ? TObiektWydruk::AtrybutRozpietosci(rozpietosc) : std::string()) +
                                 " valign=\"middle\">" + naglowek_->HTML() + "</td></tr>";
    return "<table " + TObiektWydruk::AtrybutSzerokosci(w) + " border=\"0\" cellspacing=\"0\" cellpadding=\"0\">" +
           naglowek + odstep + wiersze + "</table>";
}

void TLegendy_LegendaWydruk::ZapiszObrazy(const std::string& folder, TZapisEksportu& zapis) const
{
    // Uses the same condition as the page, so hidden legends keep their bytes but are not
    // exported. The file name equals the source in the picture's HTML unless a name was given
    // again.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Wyswietlana)
            ZapiszStrumien(Items(i)->Strumien, folder, Items(i)->NazwaPliku(), zapis);
}
