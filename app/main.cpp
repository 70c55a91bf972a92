#include <cstdio>

#include "crs/crs_catalogue.h"
#include "projections/projection_list.h"

// The main window has not been built yet. Say so plainly rather than open an
// empty window that looks like a working program.
int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    // The legacy datum, ellipsoid and projection lists, and the projection
    // services the kernel reaches them through, live for the whole run.
    BuildProjectionList();
    // The coordinate reference system catalogue, likewise.
    BuildCrsCatalogue();
    std::fprintf(stderr,
                 "GEVRA: the main window is not built yet, so the program cannot open "
                 "a report. The kernel and model libraries are built and tested by "
                 "scripts/test.sh.\n");
    FreeCrsCatalogue();
    FreeProjectionList();
    GisDatumsFree();
    return 2;
}
