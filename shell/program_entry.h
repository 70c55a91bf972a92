#pragma once
// The program's run: the application object titled "GEVRA", the Polish
// colour names, the user interface of the model, the main window maximised
// and the message loop until it closes. The command line (without the
// program's name) goes to the main window: a report or template to open,
// and "Viewer" for viewing mode.
#include <functional>
#include <memory>

class QTranslator;
class TMainForm;

// Qt's own texts in Polish (standard buttons, file, print and page dialogs,
// the edit menus of text fields), from Qt's translation, installed into the
// running application while the answer lives; nil when it is not installed
// on this system (the program's own boxes name their buttons themselves).
std::unique_ptr<QTranslator> ZaladujTlumaczenieQt();

// `poUtworzeniu` runs once the main window exists and before the loop
// starts (a test hook; the program passes none). Answers the loop's code.
int UruchomGEVRA(int argc, char** argv, const std::function<void(TMainForm&)>& poUtworzeniu = {});
