/*
 * Holds the one registered map manager as a plain, non-owning pointer.
 */
#include "model/sources/map_manager_link.h"

namespace {
TManagerMapyModelu* g_manager = nullptr;
}

void UstawManagerMapy(TManagerMapyModelu* manager) { g_manager = manager; }

TManagerMapyModelu* PobierzManagerMapy() { return g_manager; }
