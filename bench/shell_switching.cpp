// The shell's two operations that run on every click: the context switch of
// the main window's ribbon (tables, rules W and E, collapse of empty groups)
// between all modes, and a post through the message bus to five receivers,
// whose overhead is measured against calling the five receivers directly.
// Targets: under 0.2 ms a switch, under 1 µs of overhead a post.
#include "ui_base/message_bus.h"
#include "shell/ribbon.h"
#include "shell/ribbon_actions.h"
#include "shell/ribbon_layout.h"
#include "shell/ribbon_switcher.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// The least of five runs: other work on a shared machine only lengthens one.
template <class F>
double BestSeconds(F&& run)
{
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

volatile unsigned g_sink = 0;

void Receiver(std::uint8_t kod) { g_sink = g_sink + kod; }

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // Ribbon switching: every mode in turn, on a shown ribbon.
    QObject owner;
    TListaAkcji akcje(&owner);
    Ribbon ribbon;
    ZbudujWstazkeGlowna(ribbon, akcje);
    ribbon.resize(1400, 150);
    ribbon.show();
    TCechyWarstwy warstwa;
    warstwa.zrodloMapa = warstwa.maWarstweGIS = warstwa.punkty = warstwa.poligony = true;
    TManagerFunkcji switcher(
        ribbon, [&](const QString& n) { return akcje.Akcja(n); },
        [&](TPersistent*, t_ZaznaczaneObiekty) { return std::optional(warstwa); });
    const int modes[] = {zoBrak,           zoRaport,          zoWarstwa,         zoPodwarstwa,
                         zoObiektMapyBrak, zoObiektMapyJeden, zoObiektMapyWiele, zoObiektMapyEdycja};
    constexpr int kSwitches = 1000;
    const double switching = BestSeconds([&] {
        for (int i = 0; i < kSwitches; ++i) {
            switcher.UstawTryb(modes[i % std::size(modes)]);
            switcher.PokazFunkcje(nullptr);
        }
        QApplication::processEvents();
    });
    std::printf("ribbon switch over all modes: %.1f us a switch (%d switches; target < 200 us)\n",
                switching / kSwitches * 1e6, kSwitches);

    // The bus: five receivers, all selected.
    TManagerKomunikatow bus;
    bus.OdbiorcaDrzewa = Receiver;
    bus.OdbiorcaOknaGlownego = Receiver;
    bus.OdbiorcaMapy = Receiver;
    bus.OdbiorcaOknaDanych = Receiver;
    bus.OdbiorcaLegendy = Receiver;
    const TOdbiorcaKomunikatow direct[] = {Receiver, Receiver, Receiver, Receiver, Receiver};
    constexpr int kPosts = 1000000;
    const double posts = BestSeconds([&] {
        for (int i = 0; i < kPosts; ++i)
            bus.Wyslij(std::uint8_t{1}, std::uint8_t(i));
    });
    const double calls = BestSeconds([&] {
        for (int i = 0; i < kPosts; ++i)
            for (const auto& r : direct)
                r(std::uint8_t(i));
    });
    std::printf("bus post to five receivers: %.3f us, direct calls %.3f us, overhead %.3f us (target < 1 us)\n",
                posts / kPosts * 1e6, calls / kPosts * 1e6, (posts - calls) / kPosts * 1e6);
    return 0;
}
