#pragma once
// Data sources over text files: a delimited (CSV) file or one of
// fixed-width columns. A record number is a line number of the file (with
// a header line, records begin at line 2); every value is the column's
// text, which the layer builder converts to the field's type. The sources
// are read-only: the file is opened for reading and never written.
#include "model/sources/data_source.h"
#include "model/sources/text_file_reader.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum t_TypPlikuDanych : int { tpExcel, tpCSV, tpStalaSzerkoscKolumny };

// The name a column made from `nazwaBazowa` ("Pole" when empty) gets after
// the columns named so far: the nearest earlier one that begins with it
// gives the prefix and its trailing number plus one (Id, Id1, Id2 ...),
// numbered on while the field rule reads it as an earlier column's name.
std::string NazwaKolumny(const std::vector<std::string>& kolumny, const std::string& nazwaBazowa);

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
    // Whether the field is read from a column that the file, as it is now,
    // no longer has where the layer reads it (so that the next load drops
    // it): the wizards offer only what the file has. False for a field that
    // is no column and for a file that cannot be read now.
    virtual bool KolumnaZniknela(const std::string& /*nazwa*/) { return false; }

protected:
    // Adds the file's columns when PolaPlik is empty; the CSV kind reads
    // them from the file.
    virtual void OdkryjKolumny() {}
    // Checks PolaPlik against the columns the file has now, at every read
    // after the first; raises when the file can no longer be read by them.
    // The CSV kind checks; fixed-width columns are places in a line that
    // the file does not name.
    virtual void UzgodnijKolumny() {}
    virtual TPlikTekstowy& Czytnik() = 0;
    // Appends a column of exactly this name.
    TPolePlikZrodlaDanychCollectionItem* DodajKolumne(const std::string& nazwa);
    // The path the file is opened by.
    std::string SciezkaOtwarcia() const;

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
    bool KolumnaZniknela(const std::string& nazwa) override;

    int32_t PierwszyNumerRekordu() const override { return Naglowek ? 2 : 1; }

protected:
    void OdkryjKolumny() override;
    void UzgodnijKolumny() override;
    TPlikTekstowy& Czytnik() override { return plik_; }

private:
    // The file's columns as this read names them: the fields of line 1,
    // then one for each field that a longer line has past them; a column
    // the layer holds (`trzymane`) keeps its name. A header naming two
    // columns alike but for case or end blanks is refused, and so is one
    // that names a held column more than once, unless it is the header the
    // layer numbered those columns from.
    std::vector<std::string> KolumnyPliku(TPlikCSV& plik, const std::vector<std::string>& trzymane) const;
    // The names of PolaPlik, in order.
    std::vector<std::string> KolumnyTrzymane() const;

    TPlikCSV plik_;
    // The reader's indexing that PolaPlik was last found to match.
    int kolumnyIndeksu_ = -1;
    // The columns the file has now as KolumnaZniknela last read them (none
    // when it could not), and what they were read from.
    struct TStempelKolumn {
        std::string sciezka;
        std::uintmax_t rozmiar = 0;
        std::filesystem::file_time_type czas;
        bool naglowek = false;
        char separator = '\0';
        char kwalifikator = '\0';
        bool operator==(const TStempelKolumn&) const = default;
    };
    std::optional<std::pair<TStempelKolumn, std::optional<std::vector<std::string>>>> kolumnyTeraz_;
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
