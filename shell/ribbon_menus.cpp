// The drop-down menus of the report's rankings and drive-time zones, which
// the context refresh rebuilds. Their items run the ranking and zone
// commands; until those commands are in the program the menus have nothing
// to offer and stay empty.
#include "shell/main_window.h"

void TMainForm::OdswiezMenuRankingow() {}

void TMainForm::OdswiezMenuStref() {}
