/*
 * Carries the user's field settings across a fresh read of a source's fields. The constructor
 * takes a snapshot of the lists; after the read, Przywroc and PrzywrocKolumny merge it into the
 * new lists by name, while Odtworz overwrites them with it. These methods leave the snapshot
 * unchanged, so a merge can still be followed by a full restore.
 */
#include "wizards/kept_fields.h"

#include "kernel/field_names.h"
#include "model/sources/data_source.h"
#include "model/sources/field_write_definition.h"

namespace {

bool Wyznaczane(const TPoleZrodlaDanychCollectionItem* pole)
{
    return dynamic_cast<const TPoleWyznaczaneCollectionItem*>(pole) != nullptr;
}

// The field of that name that is not derived; none when there is none.
const TPoleZrodlaDanychCollectionItem* ZwyklePole(const TPoleZrodlaDanychCollection& pola, const std::string& nazwa)
{
    for (int i = 0; i < pola.Count(); ++i) {
        const TPoleZrodlaDanychCollectionItem* pole = pola.PobierzPole(i);
        if (!Wyznaczane(pole) && GisSameFieldName(pole->GetNazwa(), nazwa))
            return pole;
    }
    return nullptr;
}

} // namespace

TZachowanePola::TZachowanePola(const TPoleZrodlaDanychCollection& pola, const TPolaPlikZrodlaDanychCollection* kolumny)
    : pola_(std::make_unique<TPoleZrodlaDanychCollection>())
{
    KopiujWlasciwosci(&pola, pola_.get());
    if (kolumny) {
        kolumny_ = std::make_unique<TPolaPlikZrodlaDanychCollection>();
        KopiujWlasciwosci(kolumny, kolumny_.get());
    }
}

// Defined here because the header just forward-declares the collections, and unique_ptr needs the
// complete types to delete them.
TZachowanePola::~TZachowanePola() = default;

void TZachowanePola::Przywroc(TPoleZrodlaDanychCollection& pola, bool aliasy) const
{
    for (int i = 0; i < pola.Count(); ++i) {
        TPoleZrodlaDanychCollectionItem* pole = pola.PobierzPole(i);
        const TPoleZrodlaDanychCollectionItem* bylo = ZwyklePole(*pola_, pole->GetNazwa());
        // A derived field in the new list must not take the settings of a plain field that had its
        // name.
        if (!bylo || Wyznaczane(pole))
            continue;
        if (aliasy)
            pole->SetAlias(bylo->GetZapisanyAlias());
        pole->SetWyswietlajWPodpowiedzi(bylo->GetWyswietlajWPodpowiedzi());
        pole->SetZapisywalne(bylo->GetZapisywalne());
        pole->SetZapisDefiniowany(bylo->GetZapisDefiniowany());
        KopiujWlasciwosci(bylo->GetDefinicjaZapisu(), pole->GetDefinicjaZapisu());
    }
    for (int i = 0; i < pola_->Count(); ++i) {
        const TPoleZrodlaDanychCollectionItem* bylo = pola_->PobierzPole(i);
        // The lookup runs on the list as it grows, so it also sees the copies appended by earlier
        // passes.
        if (!Wyznaczane(bylo) || pola.ZnajdzPole(bylo->GetNazwa()))
            continue;
        // Created from the kept item's own class info, so the copy is of the same derived class
        // before its properties are filled in.
        auto* kopia = static_cast<TPoleZrodlaDanychCollectionItem*>(pola.AddItem(bylo->ClassInfo()));
        KopiujWlasciwosci(bylo, kopia);
    }
}

void TZachowanePola::PrzywrocKolumny(TPolaPlikZrodlaDanychCollection& kolumny) const
{
    if (!kolumny_)
        return;
    for (int i = 0; i < kolumny.Count(); ++i) {
        TPolePlikZrodlaDanychCollectionItem* kolumna = kolumny.PobierzPole(i);
        for (int j = 0; j < kolumny_->Count(); ++j) {
            const TPolePlikZrodlaDanychCollectionItem* byla = kolumny_->PobierzPole(j);
            // Column names must match exactly here, unlike the field names above.
            if (byla->GetNazwa() == kolumna->GetNazwa()) {
                kolumna->SetAlias(byla->GetZapisanyAlias());
                kolumna->LadujWartosci = byla->LadujWartosci;
                break;
            }
        }
    }
}

void TZachowanePola::Odtworz(TPoleZrodlaDanychCollection& pola, TPolaPlikZrodlaDanychCollection* kolumny) const
{
    KopiujWlasciwosci(pola_.get(), &pola);
    if (kolumny && kolumny_)
        KopiujWlasciwosci(kolumny_.get(), kolumny);
}
