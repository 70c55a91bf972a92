// Writes and reads back a report-like tree of 10,000 objects with 20
// published properties each, and times pugixml's own parse and save of the
// same document for comparison. Prints the median of several runs.
#include "model/base/object_collection.h"
#include "model/xml/xml_serializer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The benchmark's record: five strings, six 32-bit integers (two of them colours), four doubles,
// two enums, two booleans and one 64-bit integer. They make up the 20 properties that the final
// printout states as fixed text, so a change here needs one there too.
class TBenchItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TBenchItem)
public:
    explicit TBenchItem(TObjectCollection* c = nullptr) : TObjectCollectionItem(c) {}
    std::string Nazwa, Opis, Pole, Formula, Zapytanie;
    int32_t Kolor = 0, KolorObrysu = 0, Szerokosc = 0, Rozmiar = 0, Kolejnosc = 0, Przezroczystosc = 0;
    double Min = 0, Max = 0, Skala = 0, Kat = 0;
    int32_t Rodzaj = 0, Styl = 0;
    bool Widoczna = false, Etykiety = false;
    int64_t Licznik = 0;
};

// Ties each property name to its member. The check at the end of main compares only the object
// count and the document size, so a property that came back with a wrong value would not be
// noticed there.
GEVRA_PUBLISH(TBenchItem, TObjectCollectionItem, "TBenchItem", p)
{
    p.String("Nazwa", &TBenchItem::Nazwa);
    p.String("Opis", &TBenchItem::Opis);
    p.String("Pole", &TBenchItem::Pole);
    p.String("Formula", &TBenchItem::Formula);
    p.String("Zapytanie", &TBenchItem::Zapytanie);
    p.Color("Kolor", &TBenchItem::Kolor);
    p.Color("KolorObrysu", &TBenchItem::KolorObrysu);
    p.Integer("Szerokosc", &TBenchItem::Szerokosc);
    p.Integer("Rozmiar", &TBenchItem::Rozmiar);
    p.Integer("Kolejnosc", &TBenchItem::Kolejnosc);
    p.Integer("Przezroczystosc", &TBenchItem::Przezroczystosc);
    p.Float("Min", &TBenchItem::Min);
    p.Float("Max", &TBenchItem::Max);
    p.Float("Skala", &TBenchItem::Skala);
    p.Float("Kat", &TBenchItem::Kat);
    // The enums are kept as plain int32_t members. Fill stores i % 3 here and i % 4 in Styl, which
    // stay within the three and four names listed; shortening a list means changing Fill as well.
    p.Enum("Rodzaj", "TRodzaj", {"rdPunkt", "rdLinia", "rdObszar"}, &TBenchItem::Rodzaj);
    p.Enum("Styl", "TStyl", {"stPelny", "stKreska", "stKropka", "stBrak"}, &TBenchItem::Styl);
    p.Boolean("Widoczna", &TBenchItem::Widoczna);
    p.Boolean("Etykiety", &TBenchItem::Etykiety);
    p.Int64("Licznik", &TBenchItem::Licznik);
}

// The item class handed to the base tells the collection what it holds; the static_cast in Fill
// relies on Add creating a TBenchItem.
class TBenchItems : public TObjectCollection {
    GEVRA_PERSISTENT(TBenchItems)
public:
    TBenchItems() : TObjectCollection(TBenchItem::StaticClassInfo()) {}
};

GEVRA_PUBLISH(TBenchItems, TObjectCollection, "TBenchItems", p) {}

// Owns its collection from construction on, so GetItems gives a valid pointer even on a root that
// is about to be loaded. The pointer lasts as long as the root.
class TBenchRoot : public TPersistent {
    GEVRA_PERSISTENT(TBenchRoot)
public:
    std::string Nazwa = "Raport";
    TBenchItems* GetItems() const { return items_.get(); }

private:
    std::unique_ptr<TBenchItems> items_ = std::make_unique<TBenchItems>();
};

GEVRA_PUBLISH(TBenchRoot, TPersistent, "TBenchRoot", p)
{
    p.String("Nazwa", &TBenchRoot::Nazwa);
    p.Owned("Items", &TBenchRoot::GetItems);
}

// Each value depends only on i, so every program run builds the same tree and the document size is
// repeatable.
void Fill(TBenchRoot& root, int count)
{
    for (int i = 0; i < count; ++i) {
        auto* it = static_cast<TBenchItem*>(root.GetItems()->Add());
        it->Nazwa = "Warstwa " + std::to_string(i);
        // The Polish letters take one byte each in ISO-8859-2 but two in UTF-8, so the character
        // conversion has real work to do.
        it->Opis = "Gminy województwa łódzkiego " + std::to_string(i % 97);
        it->Pole = "LUDNOSC_" + std::to_string(i % 13);
        it->Formula = "[LUDNOSC] / [POWIERZCHNIA] * 100";
        it->Zapytanie = "KOD_TERYT LIKE '10%' AND ROK = " + std::to_string(2000 + i % 20);
        it->Kolor = i * 7919;
        // Runs from -16777207 to -16767208, so these colours are all negative.
        it->KolorObrysu = -16777207 + i;
        it->Szerokosc = i % 5;
        it->Rozmiar = 8 + i % 10;
        it->Kolejnosc = i;
        it->Przezroczystosc = i % 100;
        it->Min = i * 0.25;
        it->Max = i * 1.5 + 0.1;
        // Thirds, fifths, sixths and sevenths have no exact binary form and need many digits in
        // the text, whereas Min holds exact quarters.
        it->Skala = 1.0 / (1 + i % 7);
        it->Kat = i % 360;
        it->Rodzaj = i % 3;
        it->Styl = i % 4;
        it->Widoczna = i % 2 == 0;
        it->Etykiety = i % 3 == 0;
        // The cast comes before the multiplication because the product outgrows 32 bits from i =
        // 2148; the last item holds 9,999,029,997.
        it->Licznik = static_cast<int64_t>(i) * 1000003;
    }
}

// Writing and reading use the same settings through this function. It is called inside the timed
// steps, so creating and configuring a serializer counts towards its times.
std::unique_ptr<TXMLSerializer> NewSerializer()
{
    auto s = std::make_unique<TXMLSerializer>();
    s->GetXMLSettings()->SetWellFormated(true);
    s->GetXMLSettings()->SetEncoding("ISO-8859-2");
    s->SetStorageOptions(0);
    s->SetSpecialClasses(xsBit(scTStrings) | xsBit(scTCollection) | xsBit(scTBitmap));
    return s;
}

// Takes a copy, so sorting leaves the caller's list in run order. The list must not be empty; with
// 11 runs the result is t[5], the exact middle.
double Median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Whatever the callable creates locally is destroyed before the second clock reading, so the
// teardown of serializers and documents is timed too.
template <class F>
double TimeMs(F&& f)
{
    const auto a = std::chrono::steady_clock::now();
    f();
    const auto b = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// pugixml hands its output over in chunks, so each call appends to what came before.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

} // namespace

int main()
{
    constexpr int kObjects = 10000;
    constexpr int kRuns = 11;
    TBenchRoot root;
    Fill(root, kObjects);

    std::string xml;
    {
        // This untimed save gives the text that every read run loads and the size that the timed
        // writes are checked against.
        auto s = NewSerializer();
        s->SaveObject(&root, "Raport");
        xml = s->GetXML();
    }
    // pugixml on the same document: the bytes in its UTF-8 form, parsed
    // into a tree and printed again with indentation.
    std::string utf8;
    {
        auto s = NewSerializer();
        s->SetXML(xml);
        StringWriter w;
        s->XMLDocument().save(w, "  ", pugi::format_default, pugi::encoding_utf8);
        utf8 = w.out;
    }
    // Parsed once outside the timing, so the pugixml save runs measure printing alone.
    pugi::xml_document parsed;
    parsed.load_buffer(utf8.data(), utf8.size());

    // Each run times the serializer and pugixml one after the other, so a
    // change in the machine's load falls on both alike.
    std::vector<double> write, pugiSave, read, pugiParse;
    size_t written = 0, saved = 0;
    int items = 0;
    for (int r = 0; r < kRuns; ++r) {
        write.push_back(TimeMs([&] {
            auto s = NewSerializer();
            s->SaveObject(&root, "Raport");
            written = s->GetXML().size();
        }));
        pugiSave.push_back(TimeMs([&] {
            StringWriter w;
            // Room for the whole text is reserved up front, so the string does not regrow while
            // pugixml prints.
            w.out.reserve(utf8.size());
            parsed.save(w, "  ", pugi::format_default, pugi::encoding_utf8);
            saved = w.out.size();
        }));
        // A new root for each run, so loading starts from an empty collection. Its creation and
        // destruction both fall outside the timed step.
        auto back = std::make_unique<TBenchRoot>();
        read.push_back(TimeMs([&] {
            auto s = NewSerializer();
            s->SetXML(xml);
            // The name must be the one SaveObject was given for this document.
            s->LoadObject(back.get(), "Raport");
        }));
        items = back->GetItems()->Count();
        pugiParse.push_back(TimeMs([&] {
            pugi::xml_document d;
            // load_buffer parses a private copy, so the same text serves every run; that copy is
            // part of the measured time.
            d.load_buffer(utf8.data(), utf8.size());
        }));
    }
    // Both values come from the last run. Either mismatch ends the program with status 1 before
    // any timing is printed.
    if (items != kObjects || written != xml.size()) {
        std::fprintf(stderr, "read back %d objects, expected %d\n", items, kObjects);
        return 1;
    }

    const double w = Median(write), ps = Median(pugiSave), rd = Median(read), pp = Median(pugiParse);
    // The two byte counts differ by encoding as well: the serializer's text is in ISO-8859-2,
    // pugixml's print in UTF-8.
    std::printf("document: %d objects x 20 properties, %zu bytes (pugixml's print %zu bytes), median of %d runs\n",
                kObjects, xml.size(), saved, kRuns);
    // A ratio above 1 means the serializer took longer than pugixml: 30 ms against 20 ms prints
    // 1.50.
    std::printf("write (SaveObject + GetXML): %8.2f ms   pugixml save:  %8.2f ms   ratio %.2f\n", w, ps, w / ps);
    std::printf("read  (SetXML + LoadObject): %8.2f ms   pugixml parse: %8.2f ms   ratio %.2f\n", rd, pp, rd / pp);
    return 0;
}
