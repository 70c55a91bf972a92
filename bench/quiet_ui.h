#pragma once
// The user-interface seam of a benchmark that runs the program's windows:
// boxes go to standard error, and every question is answered No, since a
// question would stop the run.
#include "model/base/ui_services.h"

#include <cstdio>

namespace bench {

class QuietUi : public UiServices {
public:
    void PokazKomunikat(const TKomunikat& k) override { std::fprintf(stderr, "box: %s\n", k.Tekst.c_str()); }
    bool ZadajPytanie(const TKomunikat& k) override
    {
        std::fprintf(stderr, "question: %s\n", k.Tekst.c_str());
        return false;
    }
    TKursor AktualnyKursor() override { return crDefault; }
    void UstawKursor(TKursor) override {}
    void PrzywrocKursor(TKursor) override {}
    bool MoznaDrukowac() override { return true; }
};

} // namespace bench
