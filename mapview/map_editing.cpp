// The editing commands of the map manager that the mouse hands over to:
// inserting the object a tool drew, and the overlay commands on the
// selected objects. These entry points insert nothing and change nothing
// until the commands themselves are in place.
#include "mapview/map_manager.h"

bool TManagerMapy::WstawObiekt(TWarstwaCollectionItem* /*warstwa*/) { return false; }

void TManagerMapy::PolaczObiekty(TWarstwaCollectionItem* /*warstwa*/, bool /*anuluj*/) {}

void TManagerMapy::PrzytnijObiekty(TWarstwaCollectionItem* /*warstwa*/, bool /*anuluj*/) {}

void TManagerMapy::CzescWspolnaObiektow(TWarstwaCollectionItem* /*warstwa*/, bool /*anuluj*/) {}

void TManagerMapy::RoznicaSymetrycznaObiektow(TWarstwaCollectionItem* /*warstwa*/, bool /*anuluj*/) {}

void TManagerMapy::WykonajOperacje(TWarstwaCollectionItem* /*warstwa*/, int /*rodzaj*/) {}
