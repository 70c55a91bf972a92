#pragma once
// The field wizard: the window through which the user adds a field to a
// layer or changes one: its name and type, whether and how its value is
// derived (a formula, a lookup in another layer, a spatial relation with
// another layer's objects through a circle or a drive-time zone), whether it
// is written back to the data source, and where. It works on a working field
// of the chosen class that belongs to no collection; the finish copies it
// into the layer's fields and makes the layer for saved zones when asked.
// The shortened wizard is the same window with a three-page flow that
// always adds a plain field.
#include "model/sources/field_write_definition.h"
#include "wizards/wizard_base.h"

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TGrupaOpcji;
class TListaObiektow;
class TPoleZrodlaDanychCollectionItem;
class TPoleZaleznePrzestrzennieCollectionItem;
class TProbkaKoloru;
class TStrefaDojazduItems;
class TStronyStrefy;
class TStronyZapisuPola;
class TSynHighlighterGEVRADynamic;
class TWarstwaCollectionItem;
class TZrodloDanych;

// The entries of "Typ pola:", in list order.
inline constexpr const char* kTypyPola[] = {"Ciag znaków", "Liczba całkowita", "Liczba zmiennoprzecinkowa",
                                            "Wartość logiczna (TAK/NIE)", "Data"};

class TF_WIzardOpracowaniaPola : public TGF_Wizard {
    Q_OBJECT
public:
    explicit TF_WIzardOpracowaniaPola(QWidget* parent = nullptr);
    ~TF_WIzardOpracowaniaPola() override;

    // Set by the caller before showing.
    TWarstwaCollectionItem* Warstwa = nullptr;
    // In: the field to change, none to add one. Out: the field added or
    // changed.
    TPoleZrodlaDanychCollectionItem* Pole = nullptr;
    // Out: compute the derived field's values now.
    bool ObliczPoZakonczeniu = false;
    // Puts a layer the finish made for saved zones on the maps; none
    // leaves it off them.
    std::function<void(TWarstwaCollectionItem& warstwa)> ZaladujWarstwe;

    bool TrybEdycji() const { return edycja_; }
    // The field the pages work on; none before the kind page was left.
    TPoleZrodlaDanychCollectionItem* PoleRobocze() const { return robocze_.get(); }
    TZrodloDanych* Zrodlo() const;
    // Whether the layer's data source is a database source.
    bool ZrodloBazodanowe() const;

    // ------------------------------------------------ pages, in page order
    TStronaKreatora* JvWWP_Powitanie() const { return powitanie_; }
    TStronaKreatora* JvWWP_DodanieCzyEdycja() const { return nazwaStrona_; }
    TStronaKreatora* JvWWP_TypPola() const { return rodzajStrona_; }
    TStronaKreatora* JvWWP_Formula() const { return formulaStrona_; }
    TStronaKreatora* JvWWP_Wglad() const { return wgladStrona_; }
    TStronaKreatora* JvWWP_ZaleznoscPrzestrzenna() const { return relacjaStrona_; }
    TStronaKreatora* JvWWP_WyborKoloStrefa() const { return koloStrefaStrona_; }
    TStronaKreatora* JvWWP_ZawieranieWKole() const { return koloStrona_; }
    TStronaKreatora* JvWWP_PoleWartosci() const { return wartosciStrona_; }
    TStronaKreatora* JvWWP_Zakonczenie() const { return podsumowanie_; }
    // Pages 9 to 14, bound to the working field's zone.
    TStronyStrefy& StronyStrefy() const { return *strefy_; }
    TStronyZapisuPola& StronyZapisu() const { return *zapis_; }

    // ------------------------------------------------ controls
    QLineEdit* cxTE_NazwaWyswietlana() const { return nazwaWyswietlana_; }
    QLineEdit* cxTE_NazwaPola() const { return nazwa_; }
    QComboBox* cxCB_TypPola() const { return typPola_; }
    QCheckBox* cxCB_Wyznaczane() const { return wyznaczane_; }
    TGrupaOpcji* cxRG_SposobWyznaczania() const { return sposob_; }
    QPlainTextEdit* SynMemo_Formula() const { return formula_; }
    QPushButton* cxB_Edytor() const { return edytor_; }
    TListaObiektow* cxCB_PoleIdentyfikatora() const { return wgladKlucz_; }
    TListaObiektow* cxCB_WarstwaObca() const { return wglad_.warstwa; }
    TListaObiektow* cxCB_PoleIdentyfikatoraObcego() const { return wgladKluczObcy_; }
    QComboBox* cxCB_RodzajWartosci() const { return wglad_.agregacja; }
    TListaObiektow* cxCB_PoleWartosci() const { return wglad_.wartosc; }
    QLabel* L_UwagaPolaWartosci() const { return wglad_.uwaga; }
    TListaObiektow* cxCB_PoleWagi() const { return wglad_.waga; }
    TGrupaOpcji* cxRG_RodzajRelacji() const { return relacja_; }
    TGrupaOpcji* cxRG_KoloStrefa() const { return koloStrefa_; }
    QSpinBox* cxSE_Promien() const { return promien_; }
    QCheckBox* cxCB_RysujPromien() const { return rysujPromien_; }
    TProbkaKoloru* mbColorPreview_KolorPromienia() const { return kolorKola_; }
    QCheckBox* cxCB_TylkoCalkowicieWKole() const { return tylkoWKole_; }
    QCheckBox* cxCB_TylkoCalkowicieWStrefie() const { return tylkoWStrefie_; }
    TListaObiektow* cxCB_WarstwaWartosci() const { return wartosci_.warstwa; }
    QComboBox* cxCB_RodzajWartosciZaleznosci() const { return wartosci_.agregacja; }
    TListaObiektow* cxCB_PoleWartosciZaleznosci() const { return wartosci_.wartosc; }
    TListaObiektow* cxCB_PoleWagiZaleznosci() const { return wartosci_.waga; }
    QCheckBox* cxCB_ObliczPoZakonczeniu() const { return obliczPo_; }
    QCheckBox* cxCB_OdswiezanePodczasLadowania() const { return odswiezane_; }

protected:
    void FormShow() override;
    // The shortened wizard's flow: no kind, formula, lookup or write-back
    // pages; the plain field and its write-back are set up on leaving the
    // name page.
    bool skrocony_ = false;
    std::string proponowanaNazwa_;
    // Shortened: the write-back of a database source set up without pages.
    bool SkroconyZapis();

private:
    friend class TStronyZapisuPola;
    // The layer, aggregation, value and weight lists of the lookup page and
    // of the value-layer page, which follow the same rules.
    struct TListyWartosci {
        TListaObiektow* warstwa = nullptr;
        QComboBox* agregacja = nullptr;
        TListaObiektow* wartosc = nullptr;
        QLabel* wartoscEtykieta = nullptr;
        TListaObiektow* waga = nullptr;
        QLabel* wagaEtykieta = nullptr;
        // Says why the value list offers nothing, when it does not.
        QLabel* uwaga = nullptr;
    };
    void ZbudujStrony();
    void ZbudujStronyZaleznosci();
    void ZbudujStroneWartosci();
    void UstawTrasy();

    // Name page.
    bool NazwaWejscie();
    void NazwaWyjscie();
    bool NazwaSprawdz();
    // The formula compiles and checks; else the error, with the field's
    // name and the place, and the caret at that place.
    bool FormulaSprawdz();
    void ZaproponujNazwe();
    // Kind page.
    bool RodzajWejscie();
    void RodzajWyjscie();
    void UtworzPoleRobocze();
    void PokazSposob();
    // Formula page.
    bool FormulaWejscie();
    void FormulaWyjscie();
    void OtworzEdytor();
    // Lookup page.
    bool WgladWejscie();
    void WgladWyjscie();
    bool WgladSprawdz();
    void WypelnijListyWartosci(const TListyWartosci& listy);
    void PokazWage(const TListyWartosci& listy);
    void PolaczListyWartosci(const TListyWartosci& listy);
    // Spatial relation pages.
    TPoleZaleznePrzestrzennieCollectionItem* Zaleznosc() const;
    TStrefaDojazduItems* StrefaRobocza() const;
    bool RelacjaWejscie();
    void RelacjaWyjscie();
    bool KoloWejscie();
    void KoloWyjscie();
    bool WartosciWejscie();
    void WartosciWyjscie();
    bool WartosciSprawdz();
    // A new layer for the zones, once per showing; false keeps the window
    // open.
    bool UtworzWarstweStref();
    // Summary and finish.
    bool PodsumowanieWejscie();
    bool KoniecKreatora();

    TStronaKreatora* powitanie_ = nullptr;
    TStronaKreatora* nazwaStrona_ = nullptr;
    TStronaKreatora* rodzajStrona_ = nullptr;
    TStronaKreatora* formulaStrona_ = nullptr;
    TStronaKreatora* wgladStrona_ = nullptr;
    TStronaKreatora* relacjaStrona_ = nullptr;
    TStronaKreatora* koloStrefaStrona_ = nullptr;
    TStronaKreatora* koloStrona_ = nullptr;
    TStronaKreatora* wartosciStrona_ = nullptr;
    TStronaKreatora* podsumowanie_ = nullptr;
    std::unique_ptr<TStronyStrefy> strefy_;
    std::unique_ptr<TStronyZapisuPola> zapis_;

    QLineEdit* nazwaWyswietlana_ = nullptr;
    QLineEdit* nazwa_ = nullptr;
    QComboBox* typPola_ = nullptr;
    QCheckBox* wyznaczane_ = nullptr;
    TGrupaOpcji* sposob_ = nullptr;
    QPlainTextEdit* formula_ = nullptr;
    TSynHighlighterGEVRADynamic* podswietlanie_ = nullptr;
    QPushButton* edytor_ = nullptr;
    TListaObiektow* wgladKlucz_ = nullptr;
    TListaObiektow* wgladKluczObcy_ = nullptr;
    TListyWartosci wglad_;
    TGrupaOpcji* relacja_ = nullptr;
    TGrupaOpcji* koloStrefa_ = nullptr;
    QSpinBox* promien_ = nullptr;
    QCheckBox* rysujPromien_ = nullptr;
    TProbkaKoloru* kolorKola_ = nullptr;
    QLabel* kolorKolaEtykieta_ = nullptr;
    QCheckBox* tylkoWKole_ = nullptr;
    QCheckBox* tylkoWStrefie_ = nullptr;
    TListyWartosci wartosci_;
    QCheckBox* obliczPo_ = nullptr;
    QCheckBox* odswiezane_ = nullptr;

    // The wizard state of a showing.
    bool edycja_ = false;
    std::string zapisanaNazwa_;
    std::string zapisanaNazwaWyswietlana_;
    int zapisanyTyp_ = -1;
    bool zapisaneWyznaczane_ = false;
    std::unique_ptr<TPoleZrodlaDanychCollectionItem> robocze_;
    // The field a finish added, so that a finish that stayed open never
    // adds it again.
    TPoleZrodlaDanychCollectionItem* dodane_ = nullptr;
    // The layer a finish made for the zones, so that a finish that stayed
    // open never makes it again.
    TWarstwaCollectionItem* warstwaStref_ = nullptr;
};

// The shortened wizard: welcome, name and summary; a plain field of the
// proposed name, written back with the defaults for a database source.
class TF_WIzardOpracowaniaPolaSkrocony : public TF_WIzardOpracowaniaPola {
    Q_OBJECT
public:
    explicit TF_WIzardOpracowaniaPolaSkrocony(QWidget* parent = nullptr);
    // Fills both name edits.
    std::string ProponowanaNazwa;

protected:
    void FormShow() override;
};
