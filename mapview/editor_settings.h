#pragma once
// The user's choices that shape the editing commands: whether a new object's
// attributes are asked for at once, whether edited objects may keep several
// parts, and whether the editor snaps to the edited layer; with a snapshot
// of them and of two of the editor's own options, so that a plug-in module
// can set all five for its edit and give the user's back afterwards.
#include <cstdint>

class TGIS_Editor;

class TUstawieniaEdytora {
public:
    // The editor stays its viewer's; the defaults are set at once.
    explicit TUstawieniaEdytora(TGIS_Editor& edytor);

    TGIS_Editor& Edytor() const { return edytor_; }

    bool EdycjaAtrybutowPoWstawieniu = true;
    bool ObiektyWieloczesciowe = true;
    bool Przyciaganie = true;

    // The three flags on, the editor's tracking off and its snap kind 0;
    // then remembered.
    void UstawDomyslne();
    void Zapamietaj();
    void Przywroc();

private:
    TGIS_Editor& edytor_;
    bool zapamietanaEdycjaAtrybutow_ = true;
    bool zapamietaneObiektyWieloczesciowe_ = true;
    bool zapamietanePrzyciaganie_ = true;
    bool zapamietaneSledzenie_ = false;
    std::uint8_t zapamietanyRodzajPrzyciagania_ = 0;
};
