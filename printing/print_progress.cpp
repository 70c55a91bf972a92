#include "printing/print_progress.h"

#include "model/base/ui_services.h"

namespace {

// The work runs on the GUI thread only, one piece inside another at most
// (a layout inside an export).
TPostepWydruku* biezacy = nullptr;

} // namespace

TPostepWydruku::TPostepWydruku(int rodzaj, std::chrono::milliseconds zwloka)
    : rodzaj_(rodzaj), start_(std::chrono::steady_clock::now()), zwloka_(zwloka), poprzedni_(biezacy)
{
    biezacy = this;
}

TPostepWydruku::~TPostepWydruku()
{
    biezacy = poprzedni_;
    if (pokazany_)
        ZakonczPostep();
}

TPostepWydruku* TPostepWydruku::Biezacy() { return biezacy; }

void TPostepWydruku::Krok(bool zaraz)
{
    // A piece of work inside another (a layout inside an export) is
    // shown and stopped as the whole.
    if (poprzedni_) {
        poprzedni_->Krok(zaraz);
        return;
    }
    if (!pokazany_) {
        if (!zaraz && std::chrono::steady_clock::now() - start_ < zwloka_)
            return;
        RozpocznijPostep(rodzaj_, 0);
        pokazany_ = true;
    }
    if (PrzerwanieZadane())
        throw EPrzerwanoWydruk();
}

void KrokPostepuWydruku(bool zaraz)
{
    if (TPostepWydruku* postep = TPostepWydruku::Biezacy())
        postep->Krok(zaraz);
}

bool DlugaStrona(std::size_t bajty)
{
    // A data table of a few hundred objects: about a second of the
    // optimised program's reading and layout.
    return bajty > 512 * 1024;
}
