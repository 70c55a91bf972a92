/*
 * Publishes the properties of a data source's fields and computes their statistics and extremes. A
 * field reaches its data by a chain that may break at each link: item, collection, owning source,
 * layer, kernel layer. Statistics and extremes walk the source under the field's Nazwa, while
 * reads and writes on the layer's objects use a second name, nazwaWObiekcie_, which SetNazwa
 * resets to Nazwa. Extremes are cached on the item until ZapomnijMinMax, whereas statistics are
 * computed again at each Wyznacz. A missing source, layer, shape or attribute gives an empty
 * result and no error.
 */
#include "model/sources/data_source_fields.h"

#include "kernel/field_names.h"
#include "model/sources/data_source.h"
#include "model/sources/field_write_definition.h"
#include "model/sources/layer_base.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <algorithm>
#include <cmath>

namespace {

// The extremes before any value is seen: +2^63 and -2^63.
constexpr double kPoczatkoweMinimum = 9223372036854775808.0;
constexpr double kPoczatkoweMaksimum = -9223372036854775808.0;

// Judges by the stored type alone: a text such as "12", a Boolean or a date is not numeric, so the
// statistics pass over it. WyznaczMinMax uses this only as a quick check and still tries to
// convert the other types.
bool JestLiczbowy(const Variant& v)
{
    switch (v.Type()) {
    case VariantType::Integer:
    case VariantType::Int64:
    case VariantType::Double:
    case VariantType::Currency: return true;
    default: return false;
    }
}

} // namespace

GEVRA_PUBLISH(TWartosciStatystyczne, TPersistent, "TWartosciStatystyczne", p)
{
    // The names stand in the order of t_WartoscStatystycznePola, since element n is bit n of the
    // mask: twSumaKwadratow is element 8 and so bit value 256. A change in the enum has to be made
    // here at the same place.
    p.Set("WartosciDoWyznaczenia", "t_WartosciStatystycznePola",
          {"twSuma", "twSrednia", "twMinimum", "twMaksimum", "twOdchylaniaStandardoweNieObciazone",
           "twOdchylaniaStandardoweObciazone", "twVariancjaNieOciazona", "twVariancjaOciazona", "twSumaKwadratow",
           "twMediana"},
          &TWartosciStatystyczne::GetWartosciDoWyznaczenia, &TWartosciStatystyczne::SetWartosciDoWyznaczenia);
}

GEVRA_PUBLISH(TPoleZrodlaDanychCollectionItem, TObjectObserveCollectionItem, "TPoleZrodlaDanychCollectionItem", p)
{
    using C = TPoleZrodlaDanychCollectionItem;
    p.String("Nazwa", &C::GetNazwa, &C::SetNazwa);
    // Publishes the stored alias and not GetAlias, whose fallback to Nazwa would otherwise be
    // saved as if the user had typed it and would no longer follow a renamed field.
    p.String("Alias", &C::GetZapisanyAlias, &C::SetAlias);
    // The list is positional: entry n names the TFieldType of value n, ftString being 1. An entry
    // moved or left out would shift the names of all types after it.
    p.Enum("Typ", "TFieldType",
           {"ftUnknown",    "ftString",          "ftSmallint",      "ftInteger",     "ftWord",         "ftBoolean",
            "ftFloat",      "ftCurrency",        "ftBCD",           "ftDate",        "ftTime",         "ftDateTime",
            "ftBytes",      "ftVarBytes",        "ftAutoInc",       "ftBlob",        "ftMemo",         "ftGraphic",
            "ftFmtMemo",    "ftParadoxOle",      "ftDBaseOle",      "ftTypedBinary", "ftCursor",       "ftFixedChar",
            "ftWideString", "ftLargeint",        "ftADT",           "ftArray",       "ftReference",    "ftDataSet",
            "ftOraBlob",    "ftOraClob",         "ftVariant",       "ftInterface",   "ftIDispatch",    "ftGuid",
            "ftTimeStamp",  "ftFMTBcd",          "ftFixedWideChar", "ftWideMemo",    "ftOraTimeStamp", "ftOraInterval",
            "ftLongWord",   "ftShortint",        "ftByte",          "ftExtended",    "ftConnection",   "ftParams",
            "ftStream",     "ftTimeStampOffset", "ftObject",        "ftSingle"},
           &C::GetTyp, &C::SetTyp);
    p.Enum("TypGIS", "TGIS_FieldType",
           {"gisFieldTypeString", "gisFieldTypeNumber", "gisFieldTypeFloat", "gisFieldTypeBoolean", "gisFieldTypeDate"},
           &C::GetTypGIS, &C::SetTypGIS);
    p.Integer("Wielkosc", &C::GetWielkosc, &C::SetWielkosc);
    p.Integer("Precyzja", &C::GetPrecyzja, &C::SetPrecyzja);
    p.Boolean("WyznaczajMinMax", &C::GetWyznaczajMinMax, &C::SetWyznaczajMinMax);
    // Only a getter is given: the item makes this object in its constructor and keeps it, so there
    // is nothing to assign. The same holds for DefinicjaZapisu.
    p.Owned("WartosciStatystyczne", &C::GetWartosciStatystyczne);
    p.Boolean("Zapisywalne", &C::GetZapisywalne, &C::SetZapisywalne);
    p.Boolean("ZapisDefiniowany", &C::GetZapisDefiniowany, &C::SetZapisDefiniowany);
    p.Owned("DefinicjaZapisu", &C::GetDefinicjaZapisu);
    p.Boolean("PoleDodanePrzezUzytkownika", &C::GetPoleDodanePrzezUzytkownika, &C::SetPoleDodanePrzezUzytkownika);
    p.Boolean("WyswietlajWPodpowiedzi", &C::GetWyswietlajWPodpowiedzi, &C::SetWyswietlajWPodpowiedzi);
}

GEVRA_PUBLISH(TPoleZrodlaDanychCollection, TObjectCollection, "TPoleZrodlaDanychCollection", p) {}

GEVRA_PUBLISH(TPolePlikZrodlaDanychCollectionItem, TPoleZrodlaDanychCollectionItem,
              "TPolePlikZrodlaDanychCollectionItem", p)
{
    using C = TPolePlikZrodlaDanychCollectionItem;
    p.Boolean("LadujWartosci", &C::LadujWartosci);
    p.Integer("IloscZnakow", &C::IloscZnakow);
    p.Integer("PozycjaStart", &C::PozycjaStart);
}

GEVRA_PUBLISH(TPolaPlikZrodlaDanychCollection, TPoleZrodlaDanychCollection, "TPolaPlikZrodlaDanychCollection", p) {}

// ---------------------------------------------------------------- statistics

// What one pass over the values gives: their count, sum, sum of squares
// and extremes (the first of equal or unordered ones, as std::min_element
// and std::max_element find them).
struct TWartosciStatystyczne::TSumy {
    size_t n = 0;
    double suma = 0, sumaKwadratow = 0, minimum = 0, maksimum = 0;

    void Dodaj(double v)
    {
        // The first value seeds both extremes, so no starting sentinel can leak into a result.
        // Without any value they stay 0, unlike the extremes of WyznaczMinMax.
        if (n++ == 0) {
            minimum = maksimum = v;
        } else {
            if (v < minimum)
                minimum = v;
            if (maksimum < v)
                maksimum = v;
        }
        suma += v;
        sumaKwadratow += v * v;
    }
};

namespace {

// The statistics that need the values themselves, not only their sums.
constexpr uint32_t kZeWszystkichWartosci = (1u << twOdchylaniaStandardoweNieObciazone) |
                                           (1u << twOdchylaniaStandardoweObciazone) | (1u << twVariancjaNieOciazona) |
                                           (1u << twVariancjaOciazona) | (1u << twMediana);

} // namespace

// Chooses between two routes to Zapisz: if any spread or the median is asked for, all values are
// collected first, otherwise running sums are enough and nothing is stored. Asking for twSuma and
// twMaksimum takes the second route; adding twMediana moves the whole computation to the first.
void TWartosciStatystyczne::Wyznacz()
{
    if (doWyznaczenia_ == 0)
        return;
    TZrodloDanych* source = pole_ ? pole_->PobierzZrodloDanych() : nullptr;
    if (doWyznaczenia_ & kZeWszystkichWartosci) {
        WyznaczZ(WartosciWprost());
        return;
    }
    // Sums and extremes alone are taken during the walk: collecting a
    // million values first cost more than the walk (0.15 s -> 0.04 s).
    TSumy sumy;
    // Without a source the sums stay empty, yet Zapisz still runs: the statistics asked for become
    // 0 and are marked as computed.
    if (source)
        source->PrzejdzWartosci(pole_->GetNazwa(), [&](int32_t, const Variant& v) {
            if (JestLiczbowy(v))
                sumy.Dodaj(v.AsDouble());
            return true;
        });
    Zapisz(sumy, nullptr);
}

std::vector<double> TWartosciStatystyczne::WartosciWprost() const
{
    std::vector<double> values;
    TZrodloDanych* source = pole_ ? pole_->PobierzZrodloDanych() : nullptr;
    if (source) {
        Variant v;
        // Record numbers come from the source's own first/next walk, with -1 as its end. Values
        // that are not numeric are left out, so the result can be shorter than the number of
        // records and its positions do not match record numbers.
        for (int32_t r = source->PobierzPierwszy(); r != -1; r = source->PobierzNastepny()) {
            source->PobierzWartosc(pole_->GetNazwa(), r, v);
            if (JestLiczbowy(v))
                values.push_back(v.AsDouble());
        }
    }
    return values;
}

// The vector is taken by value because the median reorders it. Every element goes through Dodaj,
// so the count in the sums equals the vector's size, which Zapisz relies on when it indexes the
// middle element.
void TWartosciStatystyczne::WyznaczZ(std::vector<double> values)
{
    if (doWyznaczenia_ == 0)
        return;
    TSumy sumy;
    for (double v : values)
        sumy.Dodaj(v);
    Zapisz(sumy, &values);
}

// The sums must come from the same values as the vector. A null vector means that only sums and
// extremes are known; the function then returns before the spreads and the median, leaving their
// slots and bits as they were.
void TWartosciStatystyczne::Zapisz(const TSumy& sumy, std::vector<double>* values)
{
    const size_t n = sumy.n;
    const double mean = n ? sumy.suma / double(n) : 0;
    // Two passes: the mean first, then the squared deviations from it. The
    // one-pass form (sum of squares less the squared sum over n) cancels to
    // nothing or below zero for values far from zero, 1e9 + {1, 2, 3} say.
    double deviations = 0, compensation = 0;
    if (values) {
        for (double v : *values) {
            const double d = v - mean;
            deviations += d * d;
            compensation += d;
        }
    }
    // The compensated form takes out the rounding left in the mean.
    if (n)
        deviations = std::max(0.0, deviations - compensation * compensation / double(n));
    // Fewer than two values have no spread, and the test also keeps n - 1 from being a zero
    // divisor. For 1, 2, 3, 4 the mean is 2.5 and the squared deviations add up to 5, so the
    // unbiased variance is 5 / 3 and the biased one 5 / 4 = 1.25.
    const double unbiased = n >= 2 ? deviations / double(n - 1) : 0;
    const double biased = n >= 2 ? deviations / double(n) : 0;

    // Writes a slot only if its statistic was asked for, and then sets its bit in
    // WartosciWyznaczone. Bits are added here and not cleared, so those of an earlier computation
    // remain beside the new ones.
    auto put = [this](t_WartoscStatystycznePola which, double& slot, double value) {
        if (doWyznaczenia_ & (1u << which)) {
            slot = value;
            WartosciWyznaczone |= 1u << which;
        }
    };
    put(twSuma, Suma, sumy.suma);
    put(twSrednia, Srednia, mean);
    put(twMinimum, Minimum, sumy.minimum);
    put(twMaksimum, Maksimum, sumy.maksimum);
    put(twSumaKwadratow, SumaKwadratow, sumy.sumaKwadratow);
    if (!values)
        return;
    put(twOdchylaniaStandardoweNieObciazone, OdchylenieNieobciazone, std::sqrt(unbiased));
    put(twOdchylaniaStandardoweObciazone, OdchylenieObciazone, std::sqrt(biased));
    put(twVariancjaNieOciazona, WariancjaNieobciazona, unbiased);
    put(twVariancjaOciazona, WariancjaObciazona, biased);
    if (doWyznaczenia_ & (1u << twMediana)) {
        double median = 0;
        if (n > 0) {
            const size_t mid = n / 2;
            // A partial sort is enough: it puts the element of rank mid in its place with no
            // greater one before it. For 4, 1, 3, 2 mid is 2 and the element there becomes 3; the
            // count is even, so the largest of the two before it, 2, is averaged with it to 2.5.
            std::nth_element(values->begin(), values->begin() + std::ptrdiff_t(mid), values->end());
            median = (*values)[mid];
            if (n % 2 == 0)
                median = (*std::max_element(values->begin(), values->begin() + std::ptrdiff_t(mid)) + median) / 2;
        }
        put(twMediana, Mediana, median);
    }
}

// ---------------------------------------------------------------- field item

TPoleZrodlaDanychCollectionItem::TPoleZrodlaDanychCollectionItem(TObjectCollection* collection)
    : TObjectObserveCollectionItem(collection), statystyki_(std::make_unique<TWartosciStatystyczne>(this)),
      definicjaZapisu_(std::make_unique<TPoleDefinicjaZapisu>(this)), minimum_(kPoczatkoweMinimum),
      maksimum_(kPoczatkoweMaksimum)
{
}

// Defined here and not in the header, where TPoleDefinicjaZapisu is only declared: the unique_ptr
// needs the complete type to delete it.
TPoleZrodlaDanychCollectionItem::~TPoleZrodlaDanychCollectionItem() = default;

// Also resets the name used on the layer's objects, so SetNazwaWObiekcie has to be called after
// this. Loading the published Nazwa comes through here too.
void TPoleZrodlaDanychCollectionItem::SetNazwa(const std::string& nazwa)
{
    nazwa_ = nazwa;
    nazwaWObiekcie_ = nazwa;
}

// The cast gives null for an item outside a collection and for a collection whose owner is not a
// data source, so callers have to expect null.
TZrodloDanych* TPoleZrodlaDanychCollectionItem::PobierzZrodloDanych() const
{
    TObjectCollection* c = GetCollection();
    return c ? dynamic_cast<TZrodloDanych*>(c->GetOwner()) : nullptr;
}

TWarstwaAbstrakcyjna* TPoleZrodlaDanychCollectionItem::PobierzWarstwe() const
{
    TZrodloDanych* source = PobierzZrodloDanych();
    return source ? source->PobierzWarstwe() : nullptr;
}

TGIS_LayerVector* TPoleZrodlaDanychCollectionItem::PobierzWarstweGIS() const
{
    TWarstwaAbstrakcyjna* layer = PobierzWarstwe();
    return layer ? layer->PobierzWarstweGIS() : nullptr;
}

// Returns whether every value that is present could be read as a number, and leaves the extremes
// in minimum_ and maksimum_. With no values it returns true while the minimum stays +2^63 and the
// maximum -2^63, so a minimum above the maximum means that nothing was seen.
bool TPoleZrodlaDanychCollectionItem::WyznaczMinMax()
{
    if (minMaxWyznaczone_)
        return wszystkieLiczbowe_;
    minimum_ = kPoczatkoweMinimum;
    maksimum_ = kPoczatkoweMaksimum;
    TZrodloDanych* source = PobierzZrodloDanych();
    // This outcome is not cached, so a field that gets its source later is still computed at the
    // next call.
    if (!source)
        return false;
    bool numeric = true;
    source->PrzejdzWartosci(nazwa_, [&](int32_t, const Variant& v) {
        // Missing values neither count towards the extremes nor make the field non-numeric.
        if (v.IsNull() || v.IsEmpty())
            return true;
        double d;
        if (JestLiczbowy(v)) {
            d = v.AsDouble();
        } else {
            try {
                d = v.AsDouble();
            } catch (const std::exception&) {
                // One value that cannot be converted settles the answer, so the walk is ended. The
                // extremes then cover only the records before it: 5, -2 and an unreadable text
                // leave -2 and 5 with the result false, and that is cached as well.
                numeric = false;
                return false;
            }
        }
        if (!(d >= minimum_))
            minimum_ = d;
        if (d > maksimum_)
            maksimum_ = d;
        return true;
    });
    minMaxWyznaczone_ = true;
    wszystkieLiczbowe_ = numeric;
    return numeric;
}

// Gives the extreme even when WyznaczMinMax answered false, so a caller that needs a numeric field
// has to check that result itself.
double TPoleZrodlaDanychCollectionItem::PobierzMinimum()
{
    if (!minMaxWyznaczone_)
        WyznaczMinMax();
    return minimum_;
}

double TPoleZrodlaDanychCollectionItem::PobierzMaksimum()
{
    if (!minMaxWyznaczone_)
        WyznaczMinMax();
    return maksimum_;
}

TGIS_FieldType TPoleZrodlaDanychCollectionItem::TypGISDlaTypu(TFieldType typ)
{
    switch (typ) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return gisFieldTypeNumber;
    // Binary columns hold bytes, no numbers: a text field carries them
    // unchanged (the value stays a byte array).
    case ftBytes:
    case ftVarBytes: return gisFieldTypeString;
    case ftBoolean: return gisFieldTypeBoolean;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return gisFieldTypeFloat;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return gisFieldTypeDate;
    // Any type not listed is carried as text.
    default: return gisFieldTypeString;
    }
}

// Not an exact inverse of TypGISDlaTypu, which merges several types into one: ftLargeint becomes
// gisFieldTypeNumber and comes back as ftInteger, and ftTime comes back as ftDateTime.
TFieldType TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(TGIS_FieldType typ)
{
    switch (typ) {
    case gisFieldTypeNumber: return ftInteger;
    case gisFieldTypeFloat: return ftFloat;
    case gisFieldTypeBoolean: return ftBoolean;
    case gisFieldTypeDate: return ftDateTime;
    case gisFieldTypeString: break;
    }
    return ftString;
}

// Without a layer or a shape of that uid nothing is written and the index is kept. The cached
// extremes and Zmienione are not touched here, so a caller that changes data has to see to them.
void TPoleZrodlaDanychCollectionItem::ZapiszWartoscWObiekcie(int32_t uid, const Variant& wartosc, bool zmianaDanych)
{
    TGIS_LayerVector* layer = PobierzWarstweGIS();
    if (!layer)
        return;
    TGIS_Shape* shape = layer->GetShape(uid);
    if (!shape)
        return;
    // The write must go to the shape that MakeEditable returns, which need not be the one that was
    // looked up.
    shape = shape->MakeEditable();
    if (shape)
        shape->SetField(nazwaWObiekcie_, wartosc);
    if (zmianaDanych) {
        // The index is compared with Nazwa, the name the source knows, and not with the name on
        // the object. An index over another field stays valid and is kept.
        if (TZrodloDanych* source = PobierzZrodloDanych(); source && GisSameFieldName(source->PoleIndeksu(), nazwa_))
            source->UniewaznijIndeks();
    }
}

Variant TPoleZrodlaDanychCollectionItem::OdczytajWartoscZObiektu(int32_t uid) const
{
    TGIS_LayerVector* layer = PobierzWarstweGIS();
    const int index = layer ? IndeksWWarstwie(*layer) : -1;
    return index < 0 ? Variant::Null() : OdczytajZObiektu(*layer, index, uid);
}

int TPoleZrodlaDanychCollectionItem::IndeksWWarstwie(const TGIS_LayerVector& warstwa) const
{
    return warstwa.FindField(nazwaWObiekcie_);
}

// Static and given the index, so a walk pays for the lookup by name once and not at every record.
// The index must come from IndeksWWarstwie for the same layer and must not be negative.
Variant TPoleZrodlaDanychCollectionItem::OdczytajZObiektu(TGIS_LayerVector& warstwa, int indeks, int32_t uid,
                                                          bool domyslna)
{
    // A walk of the source stands on the record it reads: an in-memory
    // current shape of that uid is the one the layer holds for it, found
    // without searching the layer's list by uid (0.24 s -> 0.10 s for a
    // statistics walk over 10^6 in-memory shapes). A shape read from a file
    // may have an edited copy in memory: the layer finds that one.
    TGIS_Shape* shape = warstwa.GetCurrentShape();
    if (!shape || shape->Uid != uid || !shape->IsInMemory)
        shape = warstwa.GetShape(uid);
    if (!shape)
        return Variant::Null();
    return domyslna ? shape->GetFieldAt(indeks) : shape->GetFieldExAt(indeks);
}

Variant TPoleZrodlaDanychCollectionItem::OdczytajZapisanaWartosc(int32_t uid) const
{
    TGIS_LayerVector* layer = PobierzWarstweGIS();
    if (!layer || layer->FindField(nazwaWObiekcie_) < 0)
        return Variant::Null();
    Variant v = layer->GetFieldByUidRaw(uid, nazwaWObiekcie_);
    // Empty is folded into Null, so the caller has a single "no value" to test for.
    // OdczytajTrzymanaWartosc keeps the two apart.
    return v.IsNull() || v.IsEmpty() ? Variant::Null() : v;
}

Variant TPoleZrodlaDanychCollectionItem::OdczytajTrzymanaWartosc(int32_t uid) const
{
    TGIS_LayerVector* layer = PobierzWarstweGIS();
    // A layer or attribute that is missing counts as never read, hence an Empty here where
    // OdczytajZapisanaWartosc answers Null.
    if (!layer || layer->FindField(nazwaWObiekcie_) < 0)
        return Variant();
    return layer->GetFieldByUidRaw(uid, nazwaWObiekcie_);
}

// ---------------------------------------------------------------- collection

TPoleZrodlaDanychCollectionItem* TPoleZrodlaDanychCollection::ZnajdzPole(std::string_view nazwa) const
{
    // A linear search over Nazwa alone; aliases are not looked at. Code that handles many records
    // should find the field once before its loop.
    for (int i = 0; i < Count(); ++i) {
        TPoleZrodlaDanychCollectionItem* item = PobierzPole(i);
        if (GisSameFieldName(item->GetNazwa(), nazwa))
            return item;
    }
    return nullptr;
}

void TPoleZrodlaDanychCollection::WypelnijMenu(
    TMenuPol& menu, bool tylkoWyznaczane, const std::function<void(TPoleZrodlaDanychCollectionItem*)>& klikniecie) const
{
    // Cleared first, so filling the same menu again does not double its entries.
    menu.Wyczysc();
    for (int i = 0; i < Count(); ++i) {
        TPoleZrodlaDanychCollectionItem* item = PobierzPole(i);
        if (!item->GetPoleDodanePrzezUzytkownika())
            continue;
        if (tylkoWyznaczane && !dynamic_cast<TPoleWyznaczaneCollectionItem*>(item))
            continue;
        // The title falls back to Nazwa when no alias is stored. The entry is given the item's
        // bare pointer, so the menu has to be filled again after a field is removed.
        menu.DodajPozycje(item->GetAlias(), item, klikniecie);
    }
}
