/*
 * Keeps one progress window for a whole nest of database operations, opened by the first abort
 * check and closed by the outermost destructor.
 */
#include "model/sources/database_waits.h"

#include "model/base/ui_services.h"

namespace {

// Everything runs on the user's thread.
int g_glebokosc = 0;
bool g_oknoPokazane = false;

// The looping picture of loading.
constexpr int kLadowanieNieskonczone = 0;

} // namespace

bool PrzerwanieOczekiwaniaNaBaze()
{
    // Outside an operation no destructor would close the window, so none is opened.
    if (g_glebokosc > 0 && !g_oknoPokazane) {
        g_oknoPokazane = true;
        RozpocznijPostep(kLadowanieNieskonczone, 0);
    }
    return PrzerwanieZadane();
}

TOperacjaNaBazie::TOperacjaNaBazie() { ++g_glebokosc; }

TOperacjaNaBazie::~TOperacjaNaBazie()
{
    if (--g_glebokosc == 0 && g_oknoPokazane) {
        g_oknoPokazane = false;
        ZakonczPostep();
    }
}
