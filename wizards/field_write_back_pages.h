#pragma once
// The field wizard's write-back pages: whether the field's value is written
// to the layer's data source, and for a database source where: an existing
// column of a table, or a new column that the finish adds, and the join
// conditions between the layer's records and the table's rows. Also the
// same set up without pages, with the defaults, for the shortened wizard.
#include "model/sources/data_source_fields.h"
#include "model/sources/field_write_definition.h"

#include <QObject>

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TBazaDanych;
class TF_WIzardOpracowaniaPola;
class TListaObiektow;
class TStronaKreatora;

// A column of the table the write place pages look at.
struct TKolumnaZapisu {
    std::string Nazwa;
    TFieldType Typ = ftUnknown;
};

// The default column of a new field of that type: "Typ kolumny:", size and
// scale, and which of size and scale the page shows.
struct TDomyslnaKolumna {
    std::string Typ;
    int Rozmiar = 0;
    int Skala = 0;
    bool PokazRozmiar = false;
    bool PokazSkale = false;
    int MaksRozmiar = 1000;
};
// The dialect decides the type names that differ (PostgreSQL has no Bit or
// DateTime).
TDomyslnaKolumna DomyslnaKolumna(TGIS_FieldType typ, bool postgres);

inline constexpr int kLiczbaWarunkow = 6;

class TStronyZapisuPola : public QObject {
    Q_OBJECT
public:
    explicit TStronyZapisuPola(TF_WIzardOpracowaniaPola& kreator);

    // Adds pages 16 to 19 to the wizard, in page order.
    void Zbuduj();
    // The state of a new showing.
    void Resetuj();

    TStronaKreatora* JvWWP_Update() const { return update_; }
    TStronaKreatora* JvWWP_MiejsceZapisu() const { return miejsce_; }
    TStronaKreatora* JvWWP_NowaKolumna() const { return nowa_; }
    TStronaKreatora* JvWWP_WarunkiLaczace() const { return warunki_; }

    QCheckBox* cxCB_Zapisywalne() const { return zapisywalne_; }
    QCheckBox* cxCB_NowaKolumna() const { return nowaKolumna_; }
    QLineEdit* cxTE_NazwaTabeli() const { return tabela17_; }
    TListaObiektow* cxCB_NazwaKolumny() const { return kolumna17_; }
    QLineEdit* cxTE_NowaTabela() const { return tabela18_; }
    QLineEdit* cxTE_NowaKolumna() const { return kolumna18_; }
    QLineEdit* cxTE_TypKolumny() const { return typ18_; }
    QSpinBox* cxSE_Rozmiar() const { return rozmiar_; }
    QSpinBox* cxSE_Skala() const { return skala_; }
    QCheckBox* cxCB_Null() const { return null_; }
    QCheckBox* cxCB_DomyslneKolumny() const { return domyslne18_; }
    TListaObiektow* PoleWarunku(int wiersz) const { return pola_[static_cast<size_t>(wiersz)]; }
    TListaObiektow* KolumnaWarunku(int wiersz) const { return kolumny_[static_cast<size_t>(wiersz)]; }
    QLabel* EtykietaWarunku(int wiersz) const { return etykiety_[static_cast<size_t>(wiersz)]; }
    QCheckBox* cxCB_DomyslneWarunki() const { return domyslne19_; }

    // "Wartość pola jest zapisywana do źródła danych" and "... w nowej
    // kolumnie" as they stand.
    bool DoZrodla() const;
    bool NowaKolumna() const;
    void UstawZapisywalne(bool zapisywalne);
    const TNowaKolumna& Kolumna() const { return kolumna_; }

    // The table the source's query reads.
    std::string TabelaZrodla() const;
    // Runs the table query: true when it opened (an empty name counts as
    // found), with the table's columns in query order.
    bool OtworzTabele(const std::string& tabela);
    const std::vector<TKolumnaZapisu>& KolumnyTabeli() const { return kolumnyTabeli_; }

    // The shortened wizard's write-back: page 16's question, then a new
    // column with the defaults and the first field joined to the first
    // column; false (after the message) when it cannot be set up.
    bool UstawDomyslnyZapis();
    // The finish's new column; true when none is due or it was added.
    bool DodajKolumneNaKoniec();

private:
    TBazaDanych* Baza() const;
    TPoleZrodlaDanychCollectionItem* Pole() const;
    // Page 16's forward question about unsaved changes; false to stay.
    bool ZmianyZapisane();

    bool UpdateWejscie();
    void UpdateWyjscie();
    bool UpdateDalej();

    // False, after the refusal, when the table holds another column that
    // the field-name rule reads as `kolumna`: a write could land in it.
    bool KolumnaRozroznialna(const std::string& kolumna, const std::string& tabela) const;
    // False, after the refusal, when a new column of that name would be
    // the table's column already, or one the rule reads as it.
    bool NowaKolumnaWolna(const std::string& kolumna, const std::string& tabela) const;

    bool MiejsceWejscie();
    void WypelnijKolumny17();
    bool MiejsceSprawdz();
    void MiejsceWyjscie();

    bool NowaWejscie();
    void DomyslneNowej();
    void PokazNowa();
    bool NowaSprawdz();
    void NowaWyjscie();

    bool WarunkiWejscie();
    void DomyslneWarunki();
    void UlozWiersze();
    bool WarunkiSprawdz();
    void WarunkiWyjscie();

    TF_WIzardOpracowaniaPola& k_;
    TStronaKreatora* update_ = nullptr;
    TStronaKreatora* miejsce_ = nullptr;
    TStronaKreatora* nowa_ = nullptr;
    TStronaKreatora* warunki_ = nullptr;

    QCheckBox* zapisywalne_ = nullptr;
    QCheckBox* nowaKolumna_ = nullptr;
    QLineEdit* tabela17_ = nullptr;
    TListaObiektow* kolumna17_ = nullptr;
    QLineEdit* tabela18_ = nullptr;
    QLineEdit* kolumna18_ = nullptr;
    QLineEdit* typ18_ = nullptr;
    QSpinBox* rozmiar_ = nullptr;
    QSpinBox* skala_ = nullptr;
    QLabel* rozmiarEtykieta_ = nullptr;
    QLabel* skalaEtykieta_ = nullptr;
    QCheckBox* null_ = nullptr;
    QCheckBox* domyslne18_ = nullptr;
    std::vector<QWidget*> kontrolki18_;
    std::array<QLabel*, kLiczbaWarunkow> etykiety_{};
    std::array<TListaObiektow*, kLiczbaWarunkow> pola_{};
    std::array<TListaObiektow*, kLiczbaWarunkow> kolumny_{};
    std::vector<QWidget*> naglowki19_;
    QCheckBox* domyslne19_ = nullptr;

    TNowaKolumna kolumna_;
    std::vector<TKolumnaZapisu> kolumnyTabeli_;
    bool ukladanie_ = false;
    // A finish that stayed open after the column was added adds it once.
    bool kolumnaDodana_ = false;
};
