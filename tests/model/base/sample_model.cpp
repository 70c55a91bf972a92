/*
 * Publishes the properties of the sample classes and builds the report with its parts. Each
 * GEVRA_PUBLISH block names a class, its parent and its registered name, then ties property names
 * to fields or accessors in the order the tests expect. Inherited properties come from the
 * parent's block and are not repeated.
 */
#include "sample_model.h"

GEVRA_PUBLISH(TProbaStyl, TPersistent, "TProbaStyl", p)
{
    p.Color("Kolor", &TProbaStyl::Kolor);
    p.Integer("Szerokosc", &TProbaStyl::Szerokosc);
    p.Set("Opcje", "TProbaOpcje", {"opPierwsza", "opDruga", "opTrzecia"}, &TProbaStyl::Opcje);
    p.Float("Skala", &TProbaStyl::Skala);
}

GEVRA_PUBLISH(TProbaPole, TObjectCollectionItem, "TProbaPole", p)
{
    // Goes through the accessors instead of the field so that setterCalls counts each write.
    p.String("Nazwa", &TProbaPole::GetNazwa, &TProbaPole::SetNazwa);
    // The names must follow the order of the enumeration; with three of them, ordinal 3 is
    // refused.
    p.Enum("Rodzaj", "TProbaRodzaj", {"rpTekst", "rpLiczba", "rpData"}, &TProbaPole::Rodzaj);
    p.Boolean("Widoczne", &TProbaPole::Widoczne);
}

GEVRA_PUBLISH(TProbaPoleFormula, TProbaPole, "TProbaPoleFormula", p)
{
    p.Owned("Formula", &TProbaPoleFormula::GetFormula);
}

GEVRA_PUBLISH(TProbaPola, TObjectCollection, "TProbaPola", p) {}

GEVRA_PUBLISH(TProbaRaport, TPersistent, "TProbaRaport", p)
{
    p.String("Nazwa", &TProbaRaport::Nazwa);
    p.WideString("Tytul", &TProbaRaport::Tytul);
    p.Int64("Licznik", &TProbaRaport::Licznik);
    p.Char("Separator", &TProbaRaport::Separator);
    p.Boolean("Aktywny", &TProbaRaport::Aktywny);
    // Held as a double but published under the type name TDateTime.
    p.Float("Data", &TProbaRaport::Data, nullptr, "TDateTime");
    p.Owned("Styl", &TProbaRaport::GetStyl);
    p.Owned("Pola", &TProbaRaport::GetPola);
    p.Owned("Notatki", &TProbaRaport::GetNotatki);
    p.Owned("Logo", &TProbaRaport::GetLogo);
    p.Object("Brak", &TProbaRaport::GetBrak);
    p.Event("OnZmiana");
}

// The collection receives this report as its owner while the report is still being built.
TProbaRaport::TProbaRaport()
    : styl_(std::make_unique<TProbaStyl>()), pola_(std::make_unique<TProbaPola>(this)),
      notatki_(std::make_unique<TStringList>()), logo_(std::make_unique<TPicture>())
{
}
