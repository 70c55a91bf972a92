#pragma once
// Print template markers: "<!--#KEYWORD name=value ... KEYWORD-->" comments
// in a page template. The reader finds and parses them; the expansion puts
// the HTML that a handler returns in each marker's place, expanding markers
// inside that HTML in turn, and keeps where each marker stood for the HTML
// export. Bad input never stops a page: problems are gathered into one
// report per layout (TProblemyWydruku) and the page lays out what it can.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What went wrong while one page was laid out: the first few problems by
// name, the rest counted, shown once (a warning box and the log).
class TProblemyWydruku {
public:
    explicit TProblemyWydruku(std::string szablon = {}) : szablon_(std::move(szablon)) {}
    const std::string& Szablon() const { return szablon_; }
    void UstawSzablon(std::string szablon) { szablon_ = std::move(szablon); }
    void Dodaj(const std::string& opis);
    // A problem that leaves the page short of something it should show:
    // reported as any other, and kept as what makes the page incomplete.
    void DodajNiepelna(const std::string& opis);
    // What makes the page incomplete, in the order reported ("; " between
    // them); empty for a whole page.
    const std::string& Niepelna() const { return niepelna_; }
    int Liczba() const { return liczba_; }
    const std::vector<std::string>& Opisy() const { return opisy_; }
    // The report's text; empty when there is nothing to report.
    std::string Tekst() const;
    // Shows the report once (warning box, log) and starts afresh.
    void Zglos();
    void Wyczysc();

    // Problems named in the text; the rest are counted.
    static constexpr int MaksymalnieNazwanych = 10;

private:
    std::string szablon_;
    std::vector<std::string> opisy_;
    int liczba_ = 0;
    std::string niepelna_;
};

// The attributes of one marker, in marker order, with the readers that the
// print objects use. A value that does not read keeps the caller's default
// and is reported, naming the keyword, the attribute and the value.
class TAtrybutyZnacznika {
public:
    TAtrybutyZnacznika() = default;
    TAtrybutyZnacznika(std::string slowo, std::vector<std::pair<std::string, std::string>> lista,
                       TProblemyWydruku* problemy = nullptr)
        : slowo_(std::move(slowo)), lista_(std::move(lista)), problemy_(problemy)
    {
    }
    const std::string& Slowo() const { return slowo_; }
    const std::vector<std::pair<std::string, std::string>>& Lista() const { return lista_; }
    void UstawProblemy(TProblemyWydruku* problemy) { problemy_ = problemy; }

    // The value of the attribute (name compared without regard to case);
    // false when it is missing or empty, which leaves the default.
    bool Wartosc(std::string_view nazwa, std::string& wartosc) const;
    // Decimal with an optional sign; false (reported) when it does not read.
    bool Calkowita(std::string_view nazwa, int& wartosc) const;
    // Six hexadecimal digits RRGGBB into a colour $00BBGGRR.
    bool Kolor(std::string_view nazwa, std::uint32_t& wartosc) const;
    // A flag: "T" sets it, any other value clears it.
    bool Flaga(std::string_view nazwa, bool& wartosc) const;
    void Zglos(std::string_view nazwa, std::string_view wartosc, std::string_view powod) const;

private:
    std::string slowo_;
    std::vector<std::pair<std::string, std::string>> lista_;
    TProblemyWydruku* problemy_ = nullptr;
};

// One marker found in a text: the keyword as written, its attributes and
// where it stands ([Poczatek, Koniec) in bytes, "-->" included).
struct TZnacznikWydruku {
    std::string Slowo;
    std::vector<std::pair<std::string, std::string>> Atrybuty;
    size_t Poczatek = 0;
    size_t Koniec = 0;
};

// HTML character entities (named, decimal, hexadecimal) in a UTF-8 text
// decoded; an entity that is not known stays as written.
std::string DekodujEncje(std::string_view tekst);
// "&", "<", ">", '"' and "'" as entities: a value shown as text, or written
// into a marker's quoted value.
std::string KodujHTML(std::string_view tekst);

// A size as the messages give it: whole megabytes from 1 MB on, else bytes.
std::string OpisRozmiaru(std::size_t bajty);

// Reads the marker that begins at `pozycja` (at "<!--#"). False when the
// text there is no complete marker (no keyword, an unclosed quote, no
// closing keyword before "-->"): `blad` then says why and `koniec` is where
// the reading may go on.
bool CzytajZnacznik(std::string_view tekst, size_t pozycja, TZnacznikWydruku& znacznik, std::string& blad,
                    size_t& koniec);
// Every marker of a text in document order (markers are not expanded).
std::vector<TZnacznikWydruku> ZnajdzZnaczniki(std::string_view tekst, TProblemyWydruku* problemy = nullptr);

// Where a marker stood in the expanded text: its keyword, its original
// text and the HTML that replaced it, at a nesting depth (0 for the
// template's own markers).
struct TRozwinietyZnacznik {
    std::string Slowo;
    std::string Tekst;
    std::string Wynik;
    int Glebokosc = 0;
};

struct TRozwinietaStrona {
    std::string Tekst;
    std::vector<TRozwinietyZnacznik> Znaczniki;
    // What keeps the page from being whole, as the problems report says
    // it: empty for a whole page. A page cut short keeps what it holds, and
    // does not go out as if it were whole.
    std::string Niepelna;
};

// The expansion of a template. The handler answers a marker's HTML (empty
// for a keyword it does not know). Markers in that HTML (those of a block of
// maps) are expanded once: what they answer is laid out as it stands, so a
// text that carries markers of its own (a title naming itself) cannot
// multiply the page. A marker deeper than that, a marker longer than
// MaksymalnaDlugoscZnacznika, and every marker past MaksymalnieZnacznikow
// give nothing and are reported. A marker whose HTML would take the page
// past MaksymalnyRozmiar (far above what a page may lay out) gives nothing
// and makes the page incomplete: the page is never cut inside its HTML.
// What would make its layout take minutes is judged on the document Qt
// builds from it (print_layout.h).
class TRozwijanieZnacznikow {
public:
    using THandler = std::function<std::string(const TAtrybutyZnacznika&)>;
    static constexpr int MaksymalnaGlebokosc = 2;
    static constexpr std::int64_t MaksymalnieZnacznikow = 1000000;
    static constexpr size_t MaksymalnaDlugoscZnacznika = 64 * 1024;
    static constexpr size_t MaksymalnyRozmiar = 64 * 1024 * 1024;
    size_t Rozmiar = MaksymalnyRozmiar;

    TRozwinietaStrona Rozwin(std::string_view szablon, const THandler& handler, TProblemyWydruku& problemy) const;

private:
    struct TStan {
        std::int64_t Licznik = 0;
        int Pominiete = 0;
    };
    void RozwinTekst(std::string_view tekst, int glebokosc, const THandler& handler, TProblemyWydruku& problemy,
                     TRozwinietaStrona& strona, TStan& stan) const;
};
