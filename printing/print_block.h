#pragma once
// The block of maps: a grid of maps, one per selected object, written as an
// HTML table whose cells hold nested map, description and data markers, so
// that they are expanded and numbered like the template's own markers.
#include "printing/print_tables.h"

class TBlokWydruk : public TObiektWydruk {
    GEVRA_PERSISTENT(TBlokWydruk)
public:
    explicit TBlokWydruk(TObjectCollection* collection = nullptr);
    ~TBlokWydruk() override;

    int SzerokoscBloku() const { return szerokoscBloku_; }
    int IloscMap() const { return iloscMap_; }
    int LiczbaMap() const { return liczbaMap_; }
    int SzerokoscMapy() const { return szerokoscMapy_; }
    int WysokoscMapy() const { return wysokoscMapy_; }
    int Odstep() const { return odstep_; }
    bool OpisMapy() const { return opisMapy_; }
    bool DaneMapy() const { return daneMapy_; }
    std::uint8_t PolozenieDanych() const { return polozenieDanych_; }
    TDaneWydruk& Tabela() { return *tabela_; }
    const TDaneWydruk& Tabela() const { return *tabela_; }

    void SetSzerokoscBloku(int w);
    // Maps per row: below 1 counts as 1, above MaksymalnieMapWRzedzie as
    // that (a row writes that many markers whatever the selection).
    void SetIloscMap(int w);
    void SetLiczbaMap(int w);
    void SetSzerokoscMapy(int w);
    void SetWysokoscMapy(int w);
    void SetOpisMapy(bool w);
    void SetDaneMapy(bool w);
    void SetPolozenieDanych(std::uint8_t w);

    void Przelicz();
    void GenerujHTML() override;
    // The maps the page's layout admits (-1 for every one): a page that
    // cannot hold every group ends after the last whole one. The block
    // still writes one group, as it does for no selection.
    void UstawLimitMap(int limit);
    int LimitMap() const { return limitMap_; }

    // The nested marker texts.
    std::string ZnacznikMapy() const;
    static std::string ZnacznikOpisu();
    std::string ZnacznikDanych() const;

    static constexpr int MaksymalnieMapWRzedzie = 100;

private:
    static std::string TekstStyluWiersza(const TWierszTab_StylWydruku& styl, const std::string& prefiks);

    int szerokoscBloku_ = 100;
    int iloscMap_ = 1;
    int liczbaMap_ = 0;
    int limitMap_ = -1;
    int szerokoscMapy_ = 100;
    int wysokoscMapy_ = 100;
    int odstep_ = 0;
    bool opisMapy_ = false;
    bool daneMapy_ = false;
    std::unique_ptr<TDaneWydruk> tabela_;
    std::uint8_t polozenieDanych_ = 1;
};
