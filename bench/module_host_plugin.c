/* A plug-in module for the start-up benchmark: one command, nothing else. */
#include "shell/module_abi.h"

/* Static, so the pointer handed to the host stays valid while the library is loaded. The text
   declares UTF-8 and holds a non-ASCII letter, so this source must be saved as UTF-8. */
static const char opis[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><class classname=\"TOpisModulu\" name=\"TOpisModulu\">"
    "<properties><property name=\"Funkcje\" type=\"Object\"><class classname=\"TFunkcjeCollection\" "
    "name=\"Funkcje\"><customdata><class classname=\"TFunkcjaCollectionItem\" name=\"Item_1\"><properties>"
    "<property name=\"Nazwa\" type=\"String\">Polecenie</property>"
    "<property name=\"Przycisk\" type=\"Object\"><class classname=\"TPrzycisk\" name=\"Przycisk\"><properties>"
    "<property name=\"Opis\" type=\"String\">Polecenie</property>"
    "<property name=\"Zakladka\" type=\"String\">Moduły</property>"
    "<property name=\"Grupa\" type=\"String\">Grupa</property>"
    "</properties></class></property></properties></class></customdata></class></property></properties></class>"
    "</root>";

GEVRA_MODULE_EXPORT int32_t WersjaABIModulu(void) { return GEVRA_MODULE_ABI_VERSION; }

/* Ignores both arguments, which lets the benchmark pass a null interface. The returned text
   belongs to the module and must not be freed. */
GEVRA_MODULE_EXPORT const char* InicjujModul(GevraHandle aplikacja, const GevraHostInterface* interfejs)
{
    (void)aplikacja;
    (void)interfejs;
    return opis;
}

/* The exported name matches the Nazwa in the description. The benchmark never calls it. */
GEVRA_MODULE_EXPORT void Polecenie(GevraHandle aplikacja, GevraHandle raport)
{
    (void)aplikacja;
    (void)raport;
}
