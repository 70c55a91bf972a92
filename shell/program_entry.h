#pragma once
// The program's run: the application object titled "GEVRA", the Polish
// colour names, the user interface of the model, the main window maximised
// and the message loop until it closes. The command line (without the
// program's name) goes to the main window: a report or template to open,
// and "Viewer" for viewing mode.
#include <functional>

class TMainForm;

// `poUtworzeniu` runs once the main window exists and before the loop
// starts (a test hook; the program passes none). Answers the loop's code.
int UruchomGEVRA(int argc, char** argv, const std::function<void(TMainForm&)>& poUtworzeniu = {});
