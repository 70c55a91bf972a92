#pragma once
// Data sources over text files: a delimited (CSV) file or one of
// fixed-width columns. A record number is a line number of the file (with
// a header line, records begin at line 2); every value is the column's
// text, which the layer builder converts to the field's type. The sources
// are read-only: the file is opened for reading and never written.
#include "model/sources/data_source.h"
#include "model/sources/text_file_reader.h"

#include <memory>
#include <string>

enum t_TypPlikuDanych : int { tpExcel, tpCSV, tpStalaSzerkoscKolumny };

class TPlikZrodloDanych : public TZrodloDanych {
    GEVRA_PERSISTENT(TPlikZrodloDanych)
public:
    explicit TPlikZrodloDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);
    ~TPlikZrodloDanych() override;

    const std::string& GetSciezka() const { return sciezka_; }
    void SetSciezka(const std::string& v) { sciezka_ = v; }
    t_TypPlikuDanych GetTypPliku() const { return typPliku_; }
    void SetTypPliku(t_TypPlikuDanych v) { typPliku_ = v; }
    // Every column of the file, in file order.
    TPolaPlikZrodlaDanychCollection* GetPolaPlik() const { return polaPlik_.get(); }

    // The column's text in the line; empty for none.
    virtual std::string PobierzWartoscKolumny(const TPolePlikZrodlaDanychCollectionItem* kolumna, int32_t linia) = 0;
    // Opens the file in the reader; raises on failure.
    virtual bool OtworzPlik(const std::string& nazwaPliku, uint16_t tryb) = 0;

    void PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc) override;
    int32_t PobierzUID(int32_t rekord) override { return UIDRekordu(rekord); }
    int32_t PobierzIdentyfikator(int32_t uid, bool utworz) override;
    bool OdczytajPola() override;
    int32_t PobierzPierwszy() override;
    int32_t PobierzNastepny() override;
    bool ZapiszTrwaleZmiany(bool pytaj) override;
    bool CofnijNiezapisaneZmiany() override { return false; }
    bool WstawRekord(int32_t rekord) override;
    bool ZmienRekord(int32_t rekord) override;
    bool UsunRekord(int32_t rekord) override;
    bool ZapiszWartosc(const std::string&, int32_t, const Variant&) override { return true; }
    // Each field's column is found once for the whole build.
    std::unique_ptr<TOdczytBudowy> OdczytBudowy(std::vector<TPoleZrodlaDanychCollectionItem*> pola) override;

    // Pola made anew from the columns marked LadujWartosci.
    void UstawPolaZPolPliku();
    // A column named uniquely after `nazwaBazowa` ("Pole" when empty).
    TPolePlikZrodlaDanychCollectionItem* DodajPolePliku(const std::string& nazwaBazowa);
    std::string SciezkaPlikuDanych() const override { return sciezka_; }
    void ZmienSciezkePlikuDanych(const std::string& sciezka) override { sciezka_ = sciezka; }
    std::string PobierzSciezkeBezwzgledna() const { return SciezkaPlikuDanychBezwzgledna(); }
    void UstawSciezkeWzgledna(const std::string& sciezka) { PodajSciezkePlikuDanych(sciezka); }

protected:
    // Adds the file's columns when PolaPlik is empty; the CSV kind reads
    // them from the file.
    virtual void OdkryjKolumny() {}
    virtual TPlikTekstowy& Czytnik() = 0;

private:
    void DodajPolaZKolumn(TPoleZrodlaDanychCollection& cel) const;

    std::string sciezka_;
    t_TypPlikuDanych typPliku_ = tpCSV;
    std::unique_ptr<TPolaPlikZrodlaDanychCollection> polaPlik_;
};

class TPlikCSVZrodloDanych : public TPlikZrodloDanych {
    GEVRA_PERSISTENT(TPlikCSVZrodloDanych)
public:
    explicit TPlikCSVZrodloDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);

    bool Naglowek = false;
    char Separator = ';';
    // The character 0 for none.
    char KwalifikatorTekstu = '\0';

    std::string PobierzWartoscKolumny(const TPolePlikZrodlaDanychCollectionItem* kolumna, int32_t linia) override;
    bool OtworzPlik(const std::string& nazwaPliku, uint16_t tryb) override;
    TPlikCSV& Plik() { return plik_; }

    int32_t PierwszyNumerRekordu() const override { return Naglowek ? 2 : 1; }

protected:
    void OdkryjKolumny() override;
    TPlikTekstowy& Czytnik() override { return plik_; }

private:
    TPlikCSV plik_;
};

class TPlikStalaSzerokoscZrodloDanych : public TPlikZrodloDanych {
    GEVRA_PERSISTENT(TPlikStalaSzerokoscZrodloDanych)
public:
    explicit TPlikStalaSzerokoscZrodloDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);

    std::string PobierzWartoscKolumny(const TPolePlikZrodlaDanychCollectionItem* kolumna, int32_t linia) override;
    bool OtworzPlik(const std::string& nazwaPliku, uint16_t tryb) override;
    TPlikTXT& Plik() { return plik_; }

protected:
    TPlikTekstowy& Czytnik() override { return plik_; }

private:
    TPlikTXT plik_;
};
