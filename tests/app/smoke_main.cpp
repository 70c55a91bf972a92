// The program as scripts/run.sh starts it, on the command line it is given,
// closed again through its main window once it has shown the report for a
// while. It exits with 3 when the main map never became visible (the report
// did not open), else with the program's own code.
#include "shell/main_window.h"
#include "shell/program_entry.h"
#include "mapview/gevra_viewer_wnd.h"

#include <QTimer>

int main(int argc, char** argv)
{
    bool mapaWidoczna = false;
    const int wynik = UruchomGEVRA(argc, argv, [&](TMainForm& okno) {
        QTimer::singleShot(2500, &okno, [&okno, &mapaWidoczna] {
            mapaWidoczna = okno.MainGISViewer()->isVisible();
            okno.close();
        });
    });
    return wynik == 0 && !mapaWidoczna ? 3 : wynik;
}
