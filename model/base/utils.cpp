/*
 * Free functions that dialogs, wizards and reports share, with no state of their own between
 * calls. The checks return a bool and show the message box themselves, so a caller only has to
 * stop on failure. Paths are normalised to '/' and resolved against ProgramFolder(), which lets
 * stored paths be made relative and absolute again. The conversions turn variants, colours, images
 * and bytes into text or back, and the factories hand over ownership or a shared pointer, with
 * null meaning that nothing could be loaded or found.
 */
#include "model/base/utils.h"

#include "kernel/bitmap.h"
#include "kernel/gdi.h"
#include "kernel/symbols.h"
#include "model/base/picture.h"
#include "model/base/ui_services.h"
#include "model/xml/xml_serializer.h"
#include "platform/date_time_format.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/program_folder.h"
#include "platform/text.h"

#include <QString>
#include <QUuid>

#include <nettle/md5.h>

#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

#ifndef GEVRA_PROJECT_VERSION
#define GEVRA_PROJECT_VERSION "0"
#endif

// ---------------------------------------------------------------- checks

std::string EtykietaPola(std::string_view etykieta)
{
    // Only the first colon counts: "a:b:c" gives "a", and a label without one is kept whole.
    const auto colon = etykieta.find(':');
    return std::string(colon == std::string_view::npos ? etykieta : etykieta.substr(0, colon));
}

bool SprawdzWartoscPola(std::string_view etykieta, std::string_view tekst, const std::function<void()>& ustawFokus)
{
    // Only the length is tested, so a text of spaces passes.
    if (!tekst.empty())
        return true;
    // Calling an empty std::function would throw, hence the test. The focus moves before the box
    // opens.
    if (ustawFokus)
        ustawFokus();
    PokazBlad("Wartość pola \"" + EtykietaPola(etykieta) + "\" nie może być pusta!");
    return false;
}

bool SprawdzWybranePola(const std::string& nazwaKolumny, const std::vector<Variant>& kolumna, int* wiersz)
{
    int row = 0;
    for (; row < int(kolumna.size()); ++row) {
        const Variant& v = kolumna[size_t(row)];
        // A null or empty cell counts as not selected and never reaches AsBoolean.
        if (!v.IsNull() && !v.IsEmpty() && v.AsBoolean()) {
            if (wiersz)
                *wiersz = row;
            return true;
        }
    }
    // With three rows and none selected the result is 2; with no rows at all it is -1.
    if (wiersz)
        *wiersz = kolumna.empty() ? -1 : int(kolumna.size()) - 1;
    PokazBlad("Żadne pole nie zostało wybrane do załadowania. Proszę zaznaczyć odpowiednie pola w kolumnie \"" +
              nazwaKolumny + "\".");
    return false;
}

bool SprawdzPolaZPliku(int liczbaWierszy)
{
    if (liczbaWierszy > 0)
        return true;
    PokazBlad("Żadne pole nie zostało zdefiniowane. Proszę sprawdzić czy wybrany plik zawiera dane do odczytu.");
    return false;
}

bool SprawdzZdefiniowanePola(int liczbaWierszy)
{
    if (liczbaWierszy > 0)
        return true;
    PokazBlad("Żadne pole nie zostało zdefiniowane. Proszę dodać odpowiednie pola, które znajduj się w pliku.");
    return false;
}

// Stops at the first bad row, so one call shows at most one box. An empty column passes and leaves
// `wiersz` untouched.
bool SprawdzKolumneNiezerowa(const std::string& nazwaKolumny, const std::vector<Variant>& kolumna, int* wiersz)
{
    for (int row = 0; row < int(kolumna.size()); ++row) {
        const Variant& v = kolumna[size_t(row)];
        bool zero = v.IsNull() || v.IsEmpty();
        if (!zero) {
            double d = 0;
            // A value that does not convert to a number counts as filled in: "abc" passes, while 0
            // is refused.
            zero = WariantNaLiczbe(v, d) && d == 0;
        }
        if (zero) {
            if (wiersz)
                *wiersz = row;
            PokazBlad("Wartość pola w kolumnie \"" + nazwaKolumny + "\" nie może być pusta lub zerowa.");
            return false;
        }
    }
    return true;
}

bool SprawdzCzyPlikIstnieje(const std::string& sciezka)
{
    std::error_code ec;
    // The error_code overload makes an unreadable path answer false instead of throwing. A folder
    // fails as well, since only regular files are accepted.
    if (!sciezka.empty() && fs::is_regular_file(sciezka, ec))
        return true;
    PokazInformacje("Wybrany plik nie istnieje.");
    return false;
}

bool BrakDrukarki()
{
    // Without a user interface nothing is printed on paper, but the PDF
    // fall-back needs no printer either.
    UiServices* ui = GetUiServices();
    if (!ui || ui->MoznaDrukowac())
        return false;
    PokazBlad("Opcja drukowania jest niedostępna. Nie zainstalowano żadnej drukarki w systemie.");
    return true;
}

bool SprawdzZnakiNazwy(std::string_view nazwa, char32_t& znak)
{
    znak = 0;
    // Decoding to code points lets `znak` hold a whole character: for "Łan" it is U+0141, not the
    // first byte of its UTF-8 form. An empty name passes.
    const QString text = QString::fromUtf8(nazwa.data(), qsizetype(nazwa.size()));
    for (const char32_t c : text.toUcs4()) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            znak = c;
            return false;
        }
    }
    return true;
}

void FiltrujZnak(char32_t& znak, std::u32string_view dozwolone)
{
    // Control characters get no exception here: a caller that wants backspace to work has to list
    // it in `dozwolone`.
    if (dozwolone.find(znak) == std::u32string_view::npos)
        znak = 0;
}

// ---------------------------------------------------------------- paths

namespace {

bool JestSeparatorem(char c) { return c == '/' || c == '\\'; }

std::string ZUkosnikami(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

} // namespace

void DodajSeparatorSciezki(std::string& folder)
{
    // Either separator at the end is enough, so "dane\" gets no second one.
    folder = Trim(folder);
    if (!folder.empty() && !JestSeparatorem(folder.back()))
        folder += '/';
}

std::string SciezkaWzgledna(const std::string& sciezka)
{
    // The trailing '/' is dropped so that the separator is expected exactly at index folder.size()
    // below.
    std::string folder = ProgramFolder();
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const std::string path = ZUkosnikami(sciezka);
    // The size test comes first: it keeps the index in range and stops the folder itself from
    // becoming an empty path. With the folder "/opt/app", "/opt/app/dane/a.txt" has '/' at index 8
    // and gives "dane/a.txt", while "/opt/application/x" has 'l' there and stays whole.
    if (path.size() > folder.size() + 1 && path[folder.size()] == '/' &&
        Utf8SameText(std::string_view(path).substr(0, folder.size()), folder))
        return path.substr(folder.size() + 1);
    return sciezka;
}

std::string SciezkaBezwzgledna(const std::string& sciezka)
{
    if (sciezka.empty())
        return sciezka;
    // All three characters are needed: "C:\dane" is a drive path, "C:dane" is not and goes under
    // the program's folder. The cast matters because std::isalpha is undefined for negative char
    // values.
    const auto isDrivePath = [](std::string_view p) {
        return p.size() > 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && JestSeparatorem(p[2]);
    };
    if (sciezka[0] == '/')
        return sciezka;
    if (sciezka.starts_with("\\\\") || isDrivePath(sciezka))
        return sciezka; // "\\?\C:\..." is a "\\" path too
    // Nothing is put between the two parts, so ProgramFolder() has to end with a separator.
    return ProgramFolder() + ZUkosnikami(sciezka);
}

std::string UnikalnaNazwaPliku(const std::string& nazwa, const std::string& folder)
{
    std::string dir = folder.empty() ? ProgramFolder() : folder;
    DodajSeparatorSciezki(dir);
    std::error_code ec;
    std::string candidate = dir + nazwa;
    // A path whose state cannot be read also counts as free, because exists() then answers false.
    // Nothing is created here; that is left to the caller.
    if (!fs::exists(candidate, ec))
        return candidate;
    const fs::path name(nazwa);
    const std::string stem = name.stem().string();
    const std::string ext = name.extension().string();
    // The number goes before the last extension only: "mapa.shp" becomes "mapa1.shp", then
    // "mapa2.shp", and "a.tar.gz" becomes "a.tar1.gz".
    for (long n = 1;; ++n) {
        candidate = dir + stem + std::to_string(n) + ext;
        if (!fs::exists(candidate, ec))
            return candidate;
    }
}

bool SprawdzFolderPliku(const std::string& sciezka, bool pytaj)
{
    std::error_code ec;
    // Making the path absolute gives a bare file name a parent to test. It resolves against the
    // process's current folder, not the program's folder as SciezkaBezwzgledna does.
    const fs::path folder = fs::absolute(fs::path(ZUkosnikami(sciezka)), ec).parent_path();
    if (fs::is_directory(folder, ec))
        return true;
    if (pytaj && !ZadajPytanie("Podany folder nie istnieje?\rCzy chcesz go utworzyć?"))
        return false;
    // The result is judged by looking again, not by the return value, which is false also when
    // there was nothing left to create. Without `pytaj` both the creation and its failure stay
    // silent.
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder, ec))
        return true;
    if (pytaj)
        PokazBlad("Nie można utworzyć folderu: " + folder.string() +
                  ".\rSprawdz czy sciezka jest poprawna i czy posiadasz odpowiednie uprawnienia");
    return false;
}

std::string DataModyfikacjiPliku(const std::string& sciezka)
{
    struct stat info {};
    if (::stat(sciezka.c_str(), &info) != 0)
        throw EConvertError("Cannot read the modification time of \"" + sciezka + "\": " + std::strerror(errno));
    const std::time_t t = info.st_mtime;
    std::tm local{};
    // The time is shown in the local time zone. tm counts years from 1900 and months from 0, so
    // tm_year 124 and tm_mon 0 print as 2024-01.
    localtime_r(&t, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

namespace {

std::string WersjaProgramu()
{
    // The build's version as four numbers ("0.1" -> "0.1.0.0").
    std::string version = GEVRA_PROJECT_VERSION;
    // One part more than there are dots: "0.1" has two, so ".0" is added twice. Four or more parts
    // stay unchanged.
    int parts = 1;
    for (char c : version)
        parts += c == '.';
    for (; parts < 4; ++parts)
        version += ".0";
    return version;
}

bool TenSamPlik(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // Compares the files themselves, not the spelling, so a symbolic link to the program matches
    // too. A missing file sets `ec` and answers false.
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

} // namespace

std::string PobierzWersjePliku(const std::string& sciezka)
{
    return TenSamPlik(sciezka, ProgramPath()) ? WersjaProgramu() : "?";
}

std::string PobierzWersjeModulu(const std::string& nazwa)
{
    // A loaded shared object of that name (or path) has no version resource;
    // any other name stands for the program itself.
    struct Search {
        std::string name;
        std::string found;
    } search{nazwa, {}};
    if (!nazwa.empty()) {
        // The callback is a plain C function pointer and cannot capture, so `search` travels
        // through the data pointer. Returning 1 ends the walk at the first match.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                auto* s = static_cast<Search*>(data);
                const std::string path = info->dlpi_name ? info->dlpi_name : "";
                // Entries without a name, such as the main program, cannot be matched.
                if (path.empty())
                    return 0;
                if (path == s->name || fs::path(path).filename().string() == s->name) {
                    s->found = path;
                    return 1;
                }
                return 0;
            },
            &search);
    }
    // A loaded library therefore gives "?", and an unknown or empty name the program's version.
    return PobierzWersjePliku(search.found.empty() ? ProgramPath() : search.found);
}

// ---------------------------------------------------------------- text

bool WariantNaLiczbe(const Variant& wartosc, double& liczba)
{
    // Numeric variants skip the text and so lose no digits to formatting.
    if (wartosc.IsNumeric()) {
        liczba = wartosc.AsDouble();
        return true;
    }
    std::string text;
    try {
        text = VarToStr(wartosc);
    } catch (const Exception&) {
        return false;
    }
    // The order lets both "1.5" and "1,5" give 1.5. Use `liczba` only when the result is true.
    return TryParseFloat(text, '.', liczba) || TryParseFloat(text, ',', liczba);
}

std::string KolorNaHTML(TColor kolor)
{
    const TColor rgb = GisColorToRGB(kolor);
    char text[8];
    // Red lies in the lowest byte, so 0x0000FF gives "#FF0000". The masks keep each part to two
    // digits, which with '#' and the final zero fill the eight characters exactly.
    std::snprintf(text, sizeof text, "#%.2X%.2X%.2X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return text;
}

namespace {

// `tekst` serves only the error message, which quotes the whole colour.
int CyfraHex(char c, std::string_view tekst)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw EConvertError("'" + std::string(tekst) + "' is not a valid hexadecimal colour");
}

} // namespace

TColor TekstHexNaKolor(std::string_view tekst)
{
    // Characters past the sixth are ignored. A leading '#' is not skipped, so the output of
    // KolorNaHTML must lose it first.
    if (tekst.size() < 6)
        throw EConvertError("'" + std::string(tekst) + "' is not a valid hexadecimal colour");
    TColor bytes[3];
    for (int i = 0; i < 3; ++i)
        bytes[i] = TColor(CyfraHex(tekst[size_t(2 * i)], tekst) * 16 + CyfraHex(tekst[size_t(2 * i + 1)], tekst));
    // "FF8000" gives the bytes 255, 128 and 0, hence 0x0080FF.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
}

void UsunPolskieZnaki(std::string& tekst)
{
    static const struct {
        std::string_view from;
        char to;
    } kLetters[] = {
        {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'}, {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'},
        {"Ą", 'A'}, {"Ć", 'C'}, {"Ę", 'E'}, {"Ł", 'L'}, {"Ń", 'N'}, {"Ó", 'O'}, {"Ś", 'S'}, {"Ź", 'Z'}, {"Ż", 'Z'},
    };
    std::string out;
    out.reserve(tekst.size());
    for (size_t i = 0; i < tekst.size();) {
        bool replaced = false;
        // ASCII bytes skip the table, since every letter in it starts with a byte of 0x80 or more.
        if (static_cast<unsigned char>(tekst[i]) >= 0x80) {
            for (const auto& l : kLetters) {
                if (std::string_view(tekst).substr(i, l.from.size()) == l.from) {
                    out += l.to;
                    i += l.from.size();
                    replaced = true;
                    break;
                }
            }
        }
        // Other bytes, including those of foreign letters, are copied unchanged: "Łódź" becomes
        // "Lodz", "ü" stays.
        if (!replaced)
            out += tekst[i++];
    }
    tekst = std::move(out);
}

// QUuid writes lower-case digits, so the case is changed afterwards.
std::string NowyGUID() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString(); }

std::string SkrotMD5Tekstu(std::string_view bajty)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bajty.size(), reinterpret_cast<const uint8_t*>(bajty.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : digest) {
        // The high half comes first: 0x3A is written "3A".
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string BitmapaJakoTekst(const QImage& obraz)
{
    if (obraz.isNull() || obraz.width() <= 0 || obraz.height() <= 0)
        return {};
    TPicture picture;
    picture.SetBitmap(obraz);
    return picture.SaveToBmp();
}

std::string ObrazZListyJakoTekst(const std::vector<QImage>& lista, int indeks)
{
    // An index outside the list, such as -1, means no image and is not an error.
    if (indeks < 0 || indeks >= int(lista.size()))
        return {};
    return BitmapaJakoTekst(lista[size_t(indeks)]);
}

// ---------------------------------------------------------------- factories

std::unique_ptr<TXMLSerializer> UtworzSerializerXML()
{
    auto serializer = std::make_unique<TXMLSerializer>();
    serializer->GetXMLSettings()->SetWellFormated(true);
    serializer->GetXMLSettings()->SetEncoding("ISO-8859-2");
    serializer->SetStorageOptions(0);
    serializer->SetSpecialClasses(xsBit(scTStrings) | xsBit(scTCollection) | xsBit(scTBitmap));
    return serializer;
}

namespace {

// The comparison is exact: "NIL" is treated as a real name.
bool BrakNazwy(const std::string& nazwa) { return nazwa.empty() || nazwa == "nil"; }

} // namespace

std::unique_ptr<TGIS_Bitmap> WczytajBitmape(const std::string& nazwaPliku)
{
    if (BrakNazwy(nazwaPliku))
        return nullptr;
    auto bitmap = std::make_unique<TGIS_Bitmap>();
    // A failed load ends as null, so callers test the pointer and do not learn the reason.
    try {
        bitmap->LoadFromFile(nazwaPliku);
    } catch (const std::exception&) {
        return nullptr;
    }
    // A file that loads without an exception but leaves the bitmap empty is refused too.
    if (bitmap->Empty())
        return nullptr;
    return bitmap;
}

std::shared_ptr<TGIS_SymbolAbstract> PobierzSymbol(const std::string& nazwa)
{
    if (BrakNazwy(nazwa))
        return nullptr;
    try {
        // The result shares ownership with other holders of the symbol, so changes to it are seen
        // by them.
        return GisSymbolList().GetSymbol(nazwa);
    } catch (const std::exception&) {
        return nullptr;
    }
}
