/*
 * Answers the calls a math parser makes while it evaluates a field's formula for one record. The
 * constructor swaps a set of parser functions for its own, UstawPola adds the field names and
 * UstawWyrazenie compiles the text, in that order. Oblicz then runs the formula, and the parser
 * calls back into NaFunkcje, which picks a handler by entry index or treats the name as a field.
 * Handlers report wrong parameters through poprawny_ and go on, whereas a statistic not yet
 * computed throws. With TrybSprawdzania set they validate instead, and compute the statistics that
 * a normal run only reads.
 */
#include "model/expressions/expression_calculator.h"

#include "crs/crs_proj_transverse_mercator.h"

#include "model/sources/data_source.h"
#include "model/base/ui_services.h"
#include "model/base/text_conversions.h"
#include "platform/text.h"

#include <cmath>
#include <stdexcept>

namespace {

// A row's place in kFunkcje must equal its value in the Funkcja enum: the constructor stores the
// parser index of row i in indeksy_[i], and NaFunkcje turns that place back into the enum.
struct TOpisFunkcji {
    const char* nazwa;
    std::int32_t parametry;
};

// Registered in this order, with these parameter counts; DegreeToMeter
// counts as taking parameters and checks their number itself.
constexpr TOpisFunkcji kFunkcje[] = {
    {"Sum", 1},      {"Avg", 1},       {"Min", 1},    {"Max", 1},           {"Count", 0},
    {"Variance", 1}, {"VarianceP", 1}, {"Stddev", 1}, {"StddevP", 1},       {"SumOfSquares", 1},
    {"Median", 1},   {"Exp", 1},       {"Ln", 1},     {"Log", 1},           {"Sqrt", 1},
    {"Abs", 1},      {"Int", 1},       {"Frac", 1},   {"DegreeToMeter", 2},
};

// The parser's entries that the calculator's own functions replace.
constexpr const char* kUsuwane[] = {"Sum",          "Mean",   "Min",        "MinValue",     "Max",
                                    "MaxValue",     "stddev", "PopnStdDev", "Variance",     "PopnVariance",
                                    "SumOfSquares", "Exp",    "Ln",         "Log",          "Sqrt",
                                    "Abs",          "Int",    "Frac",       "DegreeToMeter"};

// Statystyka indexes kStatystyki directly with the Funkcja value, so Count needs its filler row:
// without it fVariance, which is 5, would pick the row of VarianceP.
struct TStatystykaFunkcji {
    t_WartoscStatystycznePola statystyka;
    // Used only in the text of the exception for a statistic not computed. The null of the Count
    // row is not reached, because NaFunkcje sends fCount to Licznik.
    const char* identyfikator;
};

// The statistic of each statistic function, from Sum to Median (Count,
// at its place, has none).
constexpr TStatystykaFunkcji kStatystyki[] = {
    {twSuma, "twSuma"},
    {twSrednia, "twSrednia"},
    {twMinimum, "twMinimum"},
    {twMaksimum, "twMaksimum"},
    {twSuma, nullptr},
    {twVariancjaNieOciazona, "twVariancjaNieOciazona"},
    {twVariancjaOciazona, "twVariancjaOciazona"},
    {twOdchylaniaStandardoweNieObciazone, "twOdchylaniaStandardoweNieObciazone"},
    {twOdchylaniaStandardoweObciazone, "twOdchylaniaStandardoweObciazone"},
    {twSumaKwadratow, "twSumaKwadratow"},
    {twMediana, "twMediana"},
};

// Only reads the stored number; the caller must first check that the statistic's bit is set in
// WartosciWyznaczone.
double WartoscStatystyki(const TWartosciStatystyczne& s, t_WartoscStatystycznePola w)
{
    switch (w) {
    case twSuma: return s.Suma;
    case twSrednia: return s.Srednia;
    case twMinimum: return s.Minimum;
    case twMaksimum: return s.Maksimum;
    case twOdchylaniaStandardoweNieObciazone: return s.OdchylenieNieobciazone;
    case twOdchylaniaStandardoweObciazone: return s.OdchylenieObciazone;
    case twVariancjaNieOciazona: return s.WariancjaNieobciazona;
    case twVariancjaOciazona: return s.WariancjaObciazona;
    case twSumaKwadratow: return s.SumaKwadratow;
    case twMediana: return s.Mediana;
    }
    return 0;
}

bool Liczbowe(const TPoleZrodlaDanychCollectionItem* pole)
{
    return pole && (pole->GetTypGIS() == gisFieldTypeNumber || pole->GetTypGIS() == gisFieldTypeFloat);
}

// Puts the name in place of each "%s". The search resumes behind the inserted name, so a name that
// itself contains "%s" is not expanded again and the loop ends.
std::string Wypelnij(std::string tekst, const std::string& nazwa)
{
    for (size_t at = tekst.find("%s"); at != std::string::npos; at = tekst.find("%s", at + nazwa.size()))
        tekst.replace(at, 2, nazwa);
    return tekst;
}

const char* const kBladJednegoParametruTekstowego =
    "Bład w definicji parametrów funkcji. Funkcja \"%s\" przyjmuje jeden parametr tekstowy np. %s('POPULATION').";

} // namespace

TKalkulatorWyrazen::TKalkulatorWyrazen() : parser_(std::make_unique<TMathParser>())
{
    // The handler holds this object's address, so the calculator must stay where it was built;
    // copying is deleted. The type index and the left and right operands are dropped, since no
    // handler uses them.
    parser_->OnFunction = [this](std::int32_t index, std::int32_t, double& value, double, double,
                                 const TParameters& parameters,
                                 bool& done) { NaFunkcje(index, value, parameters, done); };
    parser_->GroupOpen = '[';
    parser_->GroupClose = ']';
    parser_->ParameterOpen = '(';
    parser_->ParameterClose = ')';
    // Must run before the registration below, which reuses names such as Sum and would lose them
    // to this loop. Each position is looked up just before its deletion, so it does not depend on
    // what earlier deletions moved; a name the parser lacks is skipped.
    for (const char* name : kUsuwane)
        if (const std::int32_t at = parser_->FindFunction(name); at >= 0)
            parser_->DeleteFunction(at);
    for (int i = 0; i < kLiczbaFunkcji; ++i)
        parser_->AddFunction(indeksy_[size_t(i)], kFunkcje[i].nazwa, false, false, true, kFunkcje[i].parametry);
}

// Defined here because the header only declares the projection class, and unique_ptr needs the
// complete type to destroy it.
TKalkulatorWyrazen::~TKalkulatorWyrazen() = default;

void TKalkulatorWyrazen::UstawPola(TPoleZrodlaDanychCollection* pola)
{
    pola_ = pola;
    // The kept count belongs to the previous source.
    liczbaRekordow_ = -1;
    if (!pola)
        return;
    for (int i = 0; i < pola->Count(); ++i) {
        const std::string& name = pola->PobierzPole(i)->GetNazwa();
        // NazwaPola must be set before this call, or the field becomes available to its own
        // formula. Skipping known names also lets the same collection be set again without double
        // entries.
        if (name == NazwaPola || parser_->FindFunction(name) >= 0)
            continue;
        // Each index variable has its own allocation, so its address stays the same when the
        // vector grows.
        indeksyPol_.push_back(std::make_unique<std::int32_t>(-1));
        parser_->AddFunction(*indeksyPol_.back(), name, false, false, true, 0);
    }
}

void TKalkulatorWyrazen::UstawWyrazenie(const std::string& tekst)
{
    // Stored before parsing, so Wyrazenie() gives the new text even when Parse throws.
    wyrazenie_ = tekst;
    liczbaRekordow_ = -1;
    // A blank formula computes nothing (Oblicz leaves the value as it was);
    // the parser would refuse it.
    if (!Trim(tekst).empty())
        parser_->Parse(tekst);
}

void TKalkulatorWyrazen::UstawOdczyt(TOdczytPolKalkulatora* odczyt)
{
    odczyt_ = odczyt;
    // Cleared on setting and on removal alike, so field pointers found for one reader are not used
    // under the next.
    polaWpisow_.clear();
}

bool TKalkulatorWyrazen::Oblicz(Variant& wartosc, int32_t rekord)
{
    pierwszyBlad_.clear();
    if (TrimView(wyrazenie_).empty())
        return true;
    rekord_ = rekord;
    // Raised before the evaluation and lowered by BladParametrow. A run can therefore finish
    // without an exception and still answer false; wartosc has then been overwritten, whereas
    // after an EParseError it keeps its old value.
    poprawny_ = true;
    try {
        wartosc = Variant(parser_->Evaluate());
    } catch (const EParseError& e) {
        // A parameter error recorded earlier in the same run keeps its place as the first error.
        // The std::runtime_error from Statystyka is not caught here.
        if (TrybSprawdzania)
            PokazBlad(e.what());
        else if (pierwszyBlad_.empty())
            pierwszyBlad_ = e.what();
        return false;
    }
    return poprawny_;
}

// Does not throw, so one evaluation may come here several times: the check mode shows each
// message, the normal mode keeps the first.
void TKalkulatorWyrazen::BladParametrow(const std::string& tekst)
{
    poprawny_ = false;
    if (TrybSprawdzania)
        PokazBlad(tekst);
    else if (pierwszyBlad_.empty())
        pierwszyBlad_ = tekst;
}

TPoleZrodlaDanychCollectionItem* TKalkulatorWyrazen::Pole(const std::string& nazwa) const
{
    return pola_ ? pola_->ZnajdzPole(nazwa) : nullptr;
}

TPoleZrodlaDanychCollectionItem* TKalkulatorWyrazen::PoleLiczbowe(const std::string& nazwa) const
{
    TPoleZrodlaDanychCollectionItem* pole = Pole(nazwa);
    return Liczbowe(pole) ? pole : nullptr;
}

// Null without a collection or when its owner is not a data source; WartoscPola and Licznik then
// both give 0.
TZrodloDanych* TKalkulatorWyrazen::Zrodlo() const
{
    return pola_ ? dynamic_cast<TZrodloDanych*>(pola_->GetOwner()) : nullptr;
}

double TKalkulatorWyrazen::WartoscPola(const TPoleZrodlaDanychCollectionItem& pole) const
{
    TZrodloDanych* zrodlo = Zrodlo();
    if (!zrodlo)
        return 0;
    Variant v;
    zrodlo->PobierzWartosc(pole.GetNazwa(), rekord_, v);
    return LiczbaZWartosci(v);
}

double TKalkulatorWyrazen::LiczbaZWartosci(const Variant& wartosc)
{
    double d = 0;
    if (wartosc.IsNull() || wartosc.IsEmpty() || !WariantNaLiczbe(wartosc, d))
        return 0;
    return d;
}

bool TKalkulatorWyrazen::Liczba(const TParameter& parametr, double& liczba) const
{
    if (!parametr.IsText) {
        liczba = parametr.Number;
        return true;
    }
    // Any existing field will do here, numeric or not; one whose value is no number counts as 0.
    // On false the output is left untouched.
    const TPoleZrodlaDanychCollectionItem* pole = Pole(parametr.Text);
    if (!pole)
        return false;
    liczba = WartoscPola(*pole);
    return true;
}

void TKalkulatorWyrazen::NaFunkcje(std::int32_t indeks, double& wartosc, const TParameters& parametry, bool& gotowe)
{
    int f = 0;
    while (f < kLiczbaFunkcji && indeksy_[size_t(f)] != indeks)
        ++f;
    // A negative index is no entry, so it must not reach the Functions() lookup below even if a
    // slot happened to hold the same number.
    if (f == kLiczbaFunkcji || indeks < 0) {
        OdwolaniePola(indeks, wartosc, parametry, gotowe);
        return;
    }
    const std::string& nazwa = parser_->Functions()[size_t(indeks)].Name;
    const auto funkcja = static_cast<Funkcja>(f);
    // The order of the tests matters: fCount is 4 and lies inside the statistics range 0 to 10, so
    // it has to be taken out first. Then 11 to 17 are the mathematical functions and 18 is
    // DegreeToMeter.
    if (funkcja == fCount)
        Licznik(nazwa, wartosc, parametry);
    else if (funkcja <= fMedian)
        Statystyka(funkcja, nazwa, wartosc, parametry);
    else if (funkcja <= fFrac)
        Matematyczna(funkcja, nazwa, wartosc, parametry);
    else
        DegreeToMeter(nazwa, wartosc, parametry);
    // Set even after a parameter error, so the parser takes the call as answered; the failure
    // travels in poprawny_.
    gotowe = true;
}

void TKalkulatorWyrazen::Statystyka(Funkcja f, const std::string& nazwa, double& wartosc, const TParameters& parametry)
{
    const TStatystykaFunkcji& s = kStatystyki[f];
    if (TrybSprawdzania) {
        wartosc = 1;
        TPoleZrodlaDanychCollectionItem* pole =
            parametry.size() == 1 && parametry[0].IsText ? PoleLiczbowe(parametry[0].Text) : nullptr;
        if (!pole) {
            // A field name without quotes yields 1 in the check mode, so Sum(POPULATION) arrives
            // as the number 1 and gets the hint about quotes. A plain 0 gets the general message.
            if (parametry.size() == 1 && !parametry[0].IsText && parametry[0].Number != 0)
                BladParametrow(Wypelnij("Błąd w definicji parametrów funkcji. Funkcja \"%s\" przyjmuje jeden parametr "
                                        "tekstowy np. %s('POPULATION')",
                                        nazwa) +
                               "\n\rPodany parameter jest parametrem liczbowym bo nie jest ujęty w cudzysłów.");
            else
                BladParametrow(Wypelnij("Bład w definicji parametrów funkcji. Funkcja \"%s\" przyjmuje jeden parametr "
                                        "tekstowy którego nazwa odpowiada nazwie jednego z pól numerycznych.",
                                        nazwa));
            return;
        }
        TWartosciStatystyczne* stats = pole->GetWartosciStatystyczne();
        // Adds one bit, numbered by the statistic's enum value, to those already requested, so
        // statistics wanted by other formulas over this field stay requested.
        stats->SetWartosciDoWyznaczenia(stats->GetWartosciDoWyznaczenia() | (1u << s.statystyka));
        // Equal masks mean that everything requested is already there, so checking the same
        // formula again does not repeat the computation.
        if (stats->GetWartosciDoWyznaczenia() != stats->WartosciWyznaczone)
            stats->Wyznacz();
        return;
    }
    if (parametry.empty()) {
        BladParametrow(Wypelnij(kBladJednegoParametruTekstowego, nazwa));
        return;
    }
    // A formula that was never checked may name no field: the statistic was
    // then never computed either.
    const std::string& text = parametry[0].IsText ? parametry[0].Text : std::string();
    const TPoleZrodlaDanychCollectionItem* pole = Pole(text);
    const TWartosciStatystyczne* stats = pole ? pole->GetWartosciStatystyczne() : nullptr;
    // An unknown field ends here too, since it leaves stats null. Throwing stops the evaluation at
    // once, unlike BladParametrow.
    if (!stats || !(stats->WartosciWyznaczone & (1u << s.statystyka)))
        throw std::runtime_error(std::string("Próba pobrania nie wyznaczonej wartości. Wartosc ") + s.identyfikator +
                                 " dla pola " + (pole ? pole->GetNazwa() : text) + " nie została wyznaczona.");
    wartosc = WartoscStatystyki(*stats, s.statystyka);
}

void TKalkulatorWyrazen::Matematyczna(Funkcja f, const std::string& nazwa, double& wartosc,
                                      const TParameters& parametry)
{
    const std::string blad = Wypelnij("Bład w definicji parametrów funkcji. Funkcja \"%s\" przyjmuje jeden parametr "
                                      "liczbowy np. %s(12) lub wartośc pola np. %s(POPULATION).",
                                      nazwa);
    if (TrybSprawdzania) {
        wartosc = 1;
        // Looks only at whether a named field exists, not at its type, which matches what Liczba
        // accepts in the normal mode.
        if (parametry.size() != 1 || (parametry[0].IsText && !Pole(parametry[0].Text)))
            BladParametrow(blad);
        return;
    }
    double x = 0;
    if (parametry.empty() || !Liczba(parametry[0], x)) {
        BladParametrow(blad);
        return;
    }
    // Results outside the real numbers pass on unreported: Sqrt(-1) gives not-a-number.
    switch (f) {
    case fExp: wartosc = std::exp(x); break;
    case fLn: wartosc = std::log(x); break;
    case fLog: wartosc = std::log10(x); break;
    case fSqrt: wartosc = std::sqrt(x); break;
    case fAbs: wartosc = std::fabs(x); break;
    // Cuts toward zero, not down: Int(-2.75) is -2 and Frac(-2.75) is -0.75, so the two add up to
    // the argument.
    case fInt: wartosc = std::trunc(x); break;
    case fFrac: wartosc = x - std::trunc(x); break;
    default: break;
    }
}

void TKalkulatorWyrazen::DegreeToMeter(const std::string& nazwa, double& wartosc, const TParameters& parametry)
{
    // Reads parametry[0], so call it only after the size check. Trimming and lowering make ' X '
    // equal to 'x'; a numeric parameter gives an empty text, which matches neither axis.
    const auto selector = [&] { return parametry[0].IsText ? Utf8Lower(Trim(parametry[0].Text)) : std::string(); };
    if (TrybSprawdzania) {
        wartosc = 1;
        if (parametry.size() != 3) {
            BladParametrow(Wypelnij("Bład w definicji parametrów funkcji. Funkcja \"%s\" przyjmuje trzy parametry. "
                                    "Pierwszy tekstowy, kolejne cyfrowe lub wartosc pola.",
                                    nazwa));
            return;
        }
        // No return here: the other two parameters are still checked, so one call can report up to
        // three errors.
        if (selector() != "x" && selector() != "y")
            BladParametrow(Wypelnij("Bład w definicji parametrów funkcji. Funkcja \"%s\" przyjmuje jako pierwszy "
                                    "parametr tekst o wartości 'x' lub 'y'.",
                                    nazwa));
        for (size_t i = 1; i < 3; ++i)
            if (parametry[i].IsText && !PoleLiczbowe(parametry[i].Text))
                BladParametrow(Wypelnij(std::string("Bład w definicji parametrów funkcji. Funkcja \"%s\" przyjmuje "
                                                    "jako ") +
                                            (i == 1 ? "drugi" : "trzeci") +
                                            " parametr liczbe lub wartośc pola numerycznego.",
                                        nazwa));
        return;
    }
    double lon = 0, lat = 0;
    // The size test comes first because the reads behind it index the list. The second parameter
    // is the longitude, the third the latitude.
    if (parametry.size() != 3 || !Liczba(parametry[1], lon) || !Liczba(parametry[2], lat)) {
        BladParametrow(Wypelnij("Bład w definicji parametrów funkcji. Funkcja \"%s\" przyjmuje trzy parametry. "
                                "Pierwszy tekstowy, kolejne cyfrowe lub wartosc pola.",
                                nazwa));
        return;
    }
    // Made on first use: only this function needs the coordinate system
    // catalogue.
    auto& strefa = lat < 0 ? strefaUTMPoludniowa_ : strefaUTM_;
    // The zone was chosen by the sign of the latitude: -0.5 takes the southern object, 0 the
    // northern one.
    if (!strefa)
        strefa = std::make_unique<TGV_CSProjUniversalTransverseMercatorZone>(32634, "WGS_1984");
    const TGIS_Point p = strefa->ProjectDegrees({lon, lat}, 34);
    // Only "x" is tested; the check mode is what limits the selector to x or y.
    wartosc = selector() == "x" ? p.X : p.Y;
}

void TKalkulatorWyrazen::Licznik(const std::string& nazwa, double& wartosc, const TParameters& parametry)
{
    if (!parametry.empty()) {
        wartosc = 1;
        BladParametrow(Wypelnij(kBladJednegoParametruTekstowego, nazwa));
        return;
    }
    if (TrybSprawdzania) {
        wartosc = 1;
        return;
    }
    // Negative means not counted yet. The count starts from 0 before the source is looked for, so
    // a missing source gives a lasting 0 until the count is forgotten.
    if (liczbaRekordow_ < 0) {
        liczbaRekordow_ = 0;
        if (TZrodloDanych* zrodlo = Zrodlo()) {
            // The walk must not move the cursor of a computation that is
            // walking the same source.
            const int32_t cursor = zrodlo->BiezacyRekord;
            for (int32_t r = zrodlo->PobierzPierwszy(); r != -1; r = zrodlo->PobierzNastepny())
                ++liczbaRekordow_;
            zrodlo->BiezacyRekord = cursor;
        }
    }
    wartosc = double(liczbaRekordow_);
}

// Returning with gotowe still false leaves the call to the parser, which evaluates its own entry
// or raises an unknown function error.
void TKalkulatorWyrazen::OdwolaniePola(std::int32_t indeks, double& wartosc, const TParameters& parametry, bool& gotowe)
{
    if (indeks < 0 || size_t(indeks) >= parser_->Functions().size())
        return;
    const TFunctionEntry& entry = parser_->Functions()[size_t(indeks)];
    if (!parametry.empty()) {
        BladParametrow(Wypelnij(kBladJednegoParametruTekstowego, entry.Name));
        return;
    }
    // The parser's own entries keep their meaning: a field named like a
    // function is shadowed by it.
    if (entry.BuiltIn != 0)
        return;
    const TPoleZrodlaDanychCollectionItem* pole = nullptr;
    if (odczyt_) {
        // The cache is indexed by parser entry and grows on demand: entry 40 makes it 41 long. A
        // failed lookup is stored as well, so a name without a numeric field is searched only
        // once.
        const size_t at = size_t(indeks);
        if (at >= polaWpisow_.size())
            polaWpisow_.resize(at + 1);
        if (!polaWpisow_[at])
            polaWpisow_[at] = PoleLiczbowe(entry.Name);
        pole = *polaWpisow_[at];
    } else
        pole = PoleLiczbowe(entry.Name);
    if (!pole)
        return;
    gotowe = true;
    // The check mode reads no record, so rekord_ need not name an existing one.
    if (TrybSprawdzania)
        wartosc = 1;
    else
        wartosc = odczyt_ ? odczyt_->Liczba(*pole, indeks, rekord_) : WartoscPola(*pole);
}
