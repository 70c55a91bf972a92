#include "ui_base/message_bus.h"

#include "model/base/ui_services.h"
#include "ui_base/shell_log.h"

#include <exception>
#include <string>

namespace {

class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

const char* NazwaOdbiorcy(TOdbiorcaKomunikatu odbiorca)
{
    switch (odbiorca) {
    case okDrzewo: return "drzewo raportów";
    case okOknoGlowne: return "okno główne";
    case okMapa: return "mapa";
    case okOknoDanych: return "okno danych";
    case okLegenda: return "legenda";
    case okWszyscy: break;
    }
    return "?";
}

} // namespace

void TManagerKomunikatow::Wyslij(TOdbiorcyKomunikatu flagi, std::uint8_t kod)
{
    TZmianaKursora klepsydra(crHourGlass);
    DepthGuard glebokosc(glebokosc_);

    const bool wszyscy = flagi.Contains(okWszyscy);
    const struct {
        TOdbiorcaKomunikatu element;
        const TOdbiorcaKomunikatow* slot;
    } kolejnosc[] = {
        {okDrzewo, &OdbiorcaDrzewa},         {okOknoGlowne, &OdbiorcaOknaGlownego}, {okMapa, &OdbiorcaMapy},
        {okOknoDanych, &OdbiorcaOknaDanych}, {okLegenda, &OdbiorcaLegendy},
    };
    for (const auto& k : kolejnosc) {
        if (!(wszyscy || flagi.Contains(k.element)) || !*k.slot)
            continue;
        try {
            // A copy: the receiver may rewire its own slot while it runs.
            const TOdbiorcaKomunikatow odbiorca = *k.slot;
            odbiorca(kod);
        } catch (const std::exception& e) {
            // Written once, by the post whose receiver failed; an outer post
            // that the same error passes through only lets it go on.
            const std::exception_ptr blad = std::current_exception();
            if (blad != zapisanyBlad_)
                ZapiszBladPowloki(std::string("Komunikat ") + std::to_string(kod) + " (odbiorcy " +
                                  std::to_string(flagi.ToBits()) + "): odbiorca \"" + NazwaOdbiorcy(k.element) +
                                  "\" zgłosił błąd: " + e.what());
            // The outermost post lets go of the error, so that it is not kept
            // alive, nor taken for a later one, after it reached the poster.
            zapisanyBlad_ = glebokosc_ > 1 ? blad : nullptr;
            throw;
        }
    }
}

TWyslijKomunikat TManagerKomunikatow::Wysylanie()
{
    return [this](TOdbiorcyKomunikatu flagi, std::uint8_t kod) { Wyslij(flagi, kod); };
}
