#pragma once
// Evaluates a calculated field's formula for one record of a layer's data
// source at a time. It owns a math parser set to the program's formula
// syntax ("[" "]" group, "(" ")" hold parameters), replaces the parser's
// statistic and mathematical functions by its own over the layer's fields,
// and makes every field usable by its name. In the check mode (the formula
// editor and the wizards) every field and function yields 1 while the
// parameters are validated and the statistics a formula needs are
// requested and computed.
#include "model/expressions/math_parser.h"
#include "platform/variant.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TGV_CSProjUniversalTransverseMercatorZone;
class TPoleZrodlaDanychCollection;
class TPoleZrodlaDanychCollectionItem;
class TZrodloDanych;

// Gives the calculator the numbers of fields in the record being computed
// in place of its read by name through the data source: a computation over
// all records sets one for its length, and answers exactly what that read
// would.
class TOdczytPolKalkulatora {
public:
    virtual ~TOdczytPolKalkulatora() = default;
    // The number the field stands for in the record; `wpis` is the field's
    // entry in the calculator's parser, the same for the same field as long
    // as the reader is set.
    virtual double Liczba(const TPoleZrodlaDanychCollectionItem& pole, std::int32_t wpis, int32_t rekord) = 0;
};

class TKalkulatorWyrazen {
public:
    TKalkulatorWyrazen();
    ~TKalkulatorWyrazen();
    TKalkulatorWyrazen(const TKalkulatorWyrazen&) = delete;
    TKalkulatorWyrazen& operator=(const TKalkulatorWyrazen&) = delete;

    // Registers the names of the fields (but the own one) as entries; names
    // registered before stay, and an existing entry keeps its meaning.
    void UstawPola(TPoleZrodlaDanychCollection* pola);
    // Compiles the text; compile errors (EParseError) go to the caller.
    void UstawWyrazenie(const std::string& tekst);
    // The value for the record. A blank formula answers true and leaves the
    // value as it was. False when the evaluation failed: in the check mode
    // the error was shown; otherwise its text is in PierwszyBlad for the
    // owner to show (once for a whole computation). A statistic not
    // computed and a wrong parameter count of a built-in function raise.
    bool Oblicz(Variant& wartosc, int32_t rekord);

    // The first error of the last Oblicz in the normal mode; empty when it
    // succeeded.
    const std::string& PierwszyBlad() const { return pierwszyBlad_; }
    // Count() walks the source once and keeps the number; a new computation
    // over the records forgets it.
    void ZapomnijLiczbeRekordow() { liczbaRekordow_ = -1; }
    // Field references read through `odczyt` until it is taken away (nullptr);
    // the fields that the formula's names stand for are found once for that
    // time. The fields must not change meanwhile.
    void UstawOdczyt(TOdczytPolKalkulatora* odczyt);
    // A value as a field reference gives it: 0 when it is empty or no number.
    static double LiczbaZWartosci(const Variant& wartosc);

    TMathParser& ParserWyrazen() { return *parser_; }
    TPoleZrodlaDanychCollection* PolaZrodla() const { return pola_; }
    const std::string& Wyrazenie() const { return wyrazenie_; }
    int32_t Rekord() const { return rekord_; }
    bool Poprawny() const { return poprawny_; }

    bool TrybSprawdzania = false;
    // The field the formula computes; not available to its own formula.
    std::string NazwaPola;

private:
    enum Funkcja : int {
        fSum,
        fAvg,
        fMin,
        fMax,
        fCount,
        fVariance,
        fVarianceP,
        fStddev,
        fStddevP,
        fSumOfSquares,
        fMedian,
        fExp,
        fLn,
        fLog,
        fSqrt,
        fAbs,
        fInt,
        fFrac,
        fDegreeToMeter,
        kLiczbaFunkcji
    };

    void NaFunkcje(std::int32_t indeks, double& wartosc, const TParameters& parametry, bool& gotowe);
    void Statystyka(Funkcja f, const std::string& nazwa, double& wartosc, const TParameters& parametry);
    void Matematyczna(Funkcja f, const std::string& nazwa, double& wartosc, const TParameters& parametry);
    void DegreeToMeter(const std::string& nazwa, double& wartosc, const TParameters& parametry);
    void Licznik(const std::string& nazwa, double& wartosc, const TParameters& parametry);
    void OdwolaniePola(std::int32_t indeks, double& wartosc, const TParameters& parametry, bool& gotowe);

    // A parameter error: shown at once in the check mode, kept for the owner
    // otherwise; the evaluation goes on and fails.
    void BladParametrow(const std::string& tekst);
    // The numeric field of that name, or none.
    TPoleZrodlaDanychCollectionItem* PoleLiczbowe(const std::string& nazwa) const;
    TPoleZrodlaDanychCollectionItem* Pole(const std::string& nazwa) const;
    TZrodloDanych* Zrodlo() const;
    // The current record's value of the field as a number, 0 when it is
    // empty or no number.
    double WartoscPola(const TPoleZrodlaDanychCollectionItem& pole) const;
    // The number a parameter stands for: the named field's value, or the
    // number itself; a text that names no field is a parameter error.
    bool Liczba(const TParameter& parametr, double& liczba) const;

    std::unique_ptr<TMathParser> parser_;
    TPoleZrodlaDanychCollection* pola_ = nullptr;
    std::string wyrazenie_;
    int32_t rekord_ = -1;
    bool poprawny_ = true;
    std::string pierwszyBlad_;
    std::array<std::int32_t, kLiczbaFunkcji> indeksy_{};
    TOdczytPolKalkulatora* odczyt_ = nullptr;
    // While a reader is set: the numeric field of each parser entry, once
    // looked up (none: not looked up yet; null: no such field).
    std::vector<std::optional<const TPoleZrodlaDanychCollectionItem*>> polaWpisow_;
    // Registered field names keep their index variables here.
    std::vector<std::unique_ptr<std::int32_t>> indeksyPol_;
    int64_t liczbaRekordow_ = -1;
    // The projection fixes its zone at its first use, hemisphere included:
    // one for each hemisphere, so every point gets its own northing.
    std::unique_ptr<TGV_CSProjUniversalTransverseMercatorZone> strefaUTM_;
    std::unique_ptr<TGV_CSProjUniversalTransverseMercatorZone> strefaUTMPoludniowa_;
};
