/*
 * The first scope opened on a thread owns the collecting and shows the error at its end; scopes
 * nested in it change nothing.
 */
#include "model/base/computation_errors.h"

#include "model/base/ui_services.h"

namespace {

struct TStanBledow {
    bool otwarty = false;
    std::string pierwszy;
};

TStanBledow& Stan()
{
    thread_local TStanBledow stan;
    return stan;
}

} // namespace

TBledyObliczen::TBledyObliczen() : wlasciciel_(!Stan().otwarty)
{
    if (wlasciciel_) {
        Stan().otwarty = true;
        Stan().pierwszy.clear();
    }
}

TBledyObliczen::~TBledyObliczen()
{
    if (!wlasciciel_)
        return;
    // The state is closed before the error is shown, so one reported meanwhile is shown at once.
    std::string first = std::move(Stan().pierwszy);
    Stan() = {};
    if (!first.empty())
        PokazBlad(first);
}

void TBledyObliczen::Zglos(const std::string& tekst)
{
    if (!Stan().otwarty)
        PokazBlad(tekst);
    else if (Stan().pierwszy.empty())
        Stan().pierwszy = tekst;
}

std::string TBledyObliczen::PierwszyBlad() { return Stan().pierwszy; }
