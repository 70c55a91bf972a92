/*
 * Turns the XML a module answers into a tree of description objects and joins button pictures with
 * their masks. The published property tables tie XML names to members, and the serializer fills
 * the tree through them, from TOpisModulu down to the pictures. While it loads, a hook notes what
 * the finished objects can no longer tell: whether a description was there at all, which commands
 * left out their modes and which pictures failed to decode. The module host reads these notes when
 * it builds the buttons.
 */
#include "shell/module_description.h"

#include "model/xml/report_serializer.h"

#include <pugixml.hpp>

#include <QColor>

#include <stdexcept>

GEVRA_PUBLISH(TPrzycisk, TPersistent, "TPrzycisk", p)
{
    using C = TPrzycisk;
    p.String("Opis", &C::Opis);
    p.String("TipNaglowek", &C::TipNaglowek);
    p.String("TipOpis", &C::TipOpis);
    p.Owned("Ikona32", &C::GetIkona32);
    p.Owned("Ikona16", &C::GetIkona16);
    p.Owned("Maska32", &C::GetMaska32);
    p.Owned("Maska16", &C::GetMaska16);
    p.String("Zakladka", &C::Zakladka);
    p.String("Grupa", &C::Grupa);
}

GEVRA_PUBLISH(TFunkcjaCollectionItem, TObjectCollectionItem, "TFunkcjaCollectionItem", p)
{
    using C = TFunkcjaCollectionItem;
    p.String("Nazwa", &C::Nazwa);
    p.Owned("Przycisk", &C::GetPrzycisk);
    // The set goes through the accessor pair because it is exchanged as a 16-bit mask.
    p.Set("DostepnaDlaElementow", "TDostepnoscFunkcji",
          {"zoBrak", "zoRaport", "zoWarstwa", "zoPodwarstwa", "zoObiektMapy", "zoObiektMapyBrak", "zoObiektMapyJeden",
           "zoObiektMapyWiele", "zoObiektMapyEdycja"},
          &C::GetDostepnosc, &C::SetDostepnosc);
}

GEVRA_PUBLISH(TFunkcjeCollection, TObjectCollection, "TFunkcjeCollection", p) {}

GEVRA_PUBLISH(TOpisModulu, TPersistent, "TOpisModulu", p)
{
    using C = TOpisModulu;
    p.String("Nazwa", &C::Nazwa);
    p.Owned("Funkcje", &C::GetFunkcje);
    // The names stand in the order of t_TypModulu's values, 0 and 1; a new type needs its name at
    // the matching place.
    p.Enum("Typ", "t_TypModulu", {"tm_NoweFunkcje", "tm_ZrodloDanych"}, &C::Typ);
}

std::unique_ptr<TOpisModulu> CzytajOpisModulu(const std::string& xml)
{
    auto opis = std::make_unique<TOpisModulu>();
    const std::unique_ptr<TXMLSerializer> serializer = UtworzSerializerXML();
    serializer->GetXMLSettings()->SetEncoding("UTF-8");
    serializer->SetXML(xml);
    // The serializer passes over an object it does not find; a module whose
    // text holds no description is told as much.
    bool znaleziono = false;
    TOpisModulu* wynik = opis.get();
    // The hook holds a local by reference and a bare pointer to the tree, so it is good only for
    // the LoadObject call below.
    serializer->OnObjectLoad = [&znaleziono, wynik](TXMLSerializer*, TPersistent* obiekt, const std::string&,
                                                    pugi::xml_node wezel) {
        if (dynamic_cast<TOpisModulu*>(obiekt))
            znaleziono = true;
        // Once loaded, a default set looks the same as one spelled out in the text, so the XML
        // node itself is asked.
        if (auto* funkcja = dynamic_cast<TFunkcjaCollectionItem*>(obiekt);
            funkcja && !wezel.child("properties").find_child_by_attribute("property", "name", "DostepnaDlaElementow"))
            wynik->BezDostepnosci.insert(funkcja);
        // A picture that is given but does not decode would leave the
        // button without its image and nobody told.
        if (auto* obraz = dynamic_cast<TPicture*>(obiekt)) {
            const pugi::xml_node dane = wezel.child("customdata");
            if (dane && dane.first_child() && *dane.first_child().value() && obraz->Empty())
                wynik->UszkodzoneObrazy.insert(obraz);
        }
    };
    serializer->LoadObject(opis.get(), "TOpisModulu");
    if (!znaleziono)
        throw std::runtime_error("brak opisu TOpisModulu");
    return opis;
}

// Gives a null image when there is no picture. Only pure white clears a pixel: 0xFEFEFE stays
// opaque. Pixels beyond a smaller mask keep their colour, so a 16x16 mask on a 32x32 picture
// touches just the upper left quarter.
QImage ObrazZMaska(const TPicture& obraz, const TPicture& maska)
{
    if (obraz.Empty())
        return {};
    QImage wynik = obraz.Bitmap().convertToFormat(QImage::Format_ARGB32);
    if (maska.Empty())
        return wynik;
    const QImage m = maska.Bitmap().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < wynik.height() && y < m.height(); ++y) {
        auto* linia = reinterpret_cast<QRgb*>(wynik.scanLine(y));
        const auto* liniaMaski = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < wynik.width() && x < m.width(); ++x)
            if ((liniaMaski[x] & 0xFFFFFF) == 0xFFFFFF)
                linia[x] = 0;
    }
    return wynik;
}
