#pragma once
// The pictures and symbols that layer styles name by file: loaded on
// demand, none for a name that names nothing usable.
#include <memory>
#include <string>

class TGIS_Bitmap;
class TGIS_SymbolAbstract;

// None for "", "nil" or a file that does not load.
std::unique_ptr<TGIS_Bitmap> WczytajBitmape(const std::string& nazwaPliku);
// The symbol from the kernel's shared list; none for "", "nil" or a name
// that names no symbol.
std::shared_ptr<TGIS_SymbolAbstract> PobierzSymbol(const std::string& nazwa);
