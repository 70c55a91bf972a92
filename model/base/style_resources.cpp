/*
 * Fetches pictures and symbols by name and turns a std::exception raised on the way into a null
 * pointer, so one test for null covers both a missing name and a failed load.
 */
#include "model/base/style_resources.h"

#include "kernel/bitmap.h"
#include "kernel/symbols.h"

#include <exception>

namespace {

// Case counts: "NIL" is taken as a real name.
bool BrakNazwy(const std::string& nazwa) { return nazwa.empty() || nazwa == "nil"; }

} // namespace

std::unique_ptr<TGIS_Bitmap> WczytajBitmape(const std::string& nazwaPliku)
{
    if (BrakNazwy(nazwaPliku))
        return nullptr;
    auto bitmap = std::make_unique<TGIS_Bitmap>();
    try {
        bitmap->LoadFromFile(nazwaPliku);
    } catch (const std::exception&) {
        return nullptr;
    }
    // A bitmap still empty after loading is dropped as well.
    if (bitmap->Empty())
        return nullptr;
    return bitmap;
}

std::shared_ptr<TGIS_SymbolAbstract> PobierzSymbol(const std::string& nazwa)
{
    if (BrakNazwy(nazwa))
        return nullptr;
    try {
        return GisSymbolList().GetSymbol(nazwa);
    } catch (const std::exception&) {
        return nullptr;
    }
}
