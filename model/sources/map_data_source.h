#pragma once
// The data source of a layer whose attributes are its own map file's: the
// records are the shapes of the layer's kernel layer and a record number is
// a shape's uid, so nothing is joined and the record table stays empty.
// Edits are made on the kernel layer; making them permanent saves the map
// file through the map manager. Also the placeholder OLAP kind, which a
// report may name but which refuses every operation.
#include "model/sources/data_source.h"

#include <string>

class TMapaZrodloDanych : public TZrodloDanych {
    GEVRA_PERSISTENT(TMapaZrodloDanych)
public:
    explicit TMapaZrodloDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);

    // An ordinary field's value on the object of the uid; Null where the
    // object holds none (a blank in the table), as a database's NULL.
    void PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc) override;
    int32_t PobierzUID(int32_t rekord) override { return rekord; }
    int32_t PobierzIdentyfikator(int32_t uid, bool) override { return uid; }
    bool OdczytajPola() override;
    int32_t PobierzPierwszy() override;
    int32_t PobierzNastepny() override;
    bool IstniejaNiezapisaneZmiany() override;
    bool ZapiszTrwaleZmiany(bool pytaj) override;
    bool CofnijNiezapisaneZmiany() override { return true; }
    bool WstawRekord(int32_t) override { return true; }
    bool ZmienRekord(int32_t) override { return true; }
    bool UsunRekord(int32_t) override { return true; }
    bool ZapiszWartosc(const std::string& pole, int32_t rekord, const Variant& wartosc) override;
    // An ordinary field is found in the kernel layer once for the walk
    // (the extremes of 10^6 in-memory shapes' values
    // 0.09 s -> 0.045 s), and read from the layer's table by record number
    // when the layer knows that its walk gives every record in order.
    void PrzejdzWartosci(const std::string& pole, TOdwiedzWartosc odwiedz) override;
    // The file the last read found damaged (the table or the index beside
    // the map), empty when it was the map file itself or none.
    const std::string& PlikUszkodzony() const { return plikUszkodzony_; }

private:
    std::string plikUszkodzony_;
    // Fills the list with the kernel layer's stored attribute fields.
    void WypelnijPolaZWarstwy(TPoleZrodlaDanychCollection& pola) const;
};

class TOLAPZrodloDanych : public TZrodloDanych {
    GEVRA_PERSISTENT(TOLAPZrodloDanych)
public:
    explicit TOLAPZrodloDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);

    void PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc) override;
    int32_t PobierzUID(int32_t rekord) override;
    int32_t PobierzIdentyfikator(int32_t uid, bool utworz) override;
    bool OdczytajPola() override;
    int32_t PobierzPierwszy() override;
    int32_t PobierzNastepny() override;
    bool ZapiszTrwaleZmiany(bool pytaj) override;
    bool CofnijNiezapisaneZmiany() override;
    bool WstawRekord(int32_t rekord) override;
    bool ZmienRekord(int32_t rekord) override;
    bool UsunRekord(int32_t rekord) override;
    bool ZapiszWartosc(const std::string& pole, int32_t rekord, const Variant& wartosc) override;
};

// A map file is stored enciphered when it holds at least 4 bytes and does
// not begin with the shapefile file code 00 00 27 0A. A file that cannot be
// opened, or a shorter one, is plain.
bool PlikMapyZaszyfrowany(const std::string& sciezka);

// Puts the registered map manager's decipher and encipher hooks on a
// shapefile kernel layer (nothing for other layers). False when no map
// manager is registered.
bool UstawHakiSzyfrowania(class TGIS_LayerVector* warstwa);
