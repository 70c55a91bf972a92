#pragma once
// The data-source wizard: the window through which a layer of a report gets
// its name and its data source (a map file and its own table, a database
// query, or a text file). It works on the layer the caller hands it, a new
// one or a detached copy; each page writes its values into the layer and
// its source when the user leaves it. This unit holds the window, its page
// flow and the pages of the map and the field names; the database and file
// pages are units of their own.
#include "kernel/odbc/odbc_connection.h"
#include "wizards/wizard_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTableWidget;
class TEdycjaPrzycisku;
class TGrupaOpcji;
class TStronyBazyDanych;
class TStronyPlikow;
struct TClassInfo;
class TWarstwaCollectionItem;
class TZrodloDanych;
namespace MSSQLServers {
class TMSSQLServers;
}

class TF_WizardZrodlaDanych : public TGF_Wizard {
    Q_OBJECT
public:
    explicit TF_WizardZrodlaDanych(QWidget* parent = nullptr);
    ~TF_WizardZrodlaDanych() override;

    // ------------------------------------------------ state
    // The caller sets these three before showing the window.
    TWarstwaCollectionItem* Warstwa = nullptr;
    // An existing layer is edited through a copy: the name check is skipped.
    bool TrybEdycji = false;
    // The report's layers, the new one included (add mode).
    int LiczbaWarstw = 0;
    // Set on finishing from the summary page's check box.
    bool UruchomKreatorWizualizacji = false;
    // The SQL Server instances, made on the first visit of their page.
    MSSQLServers::TMSSQLServers* SerweryMSSQL() const { return serweryMSSQL_.get(); }
    MSSQLServers::TMSSQLServers& UtworzSerweryMSSQL();

    // ------------------------------------------------ seams
    // The user's ODBC data source names (the driver manager's by default).
    std::function<std::vector<OdbcDataSource>()> ZrodlaODBC;
    // Where the SQL Server instances are asked for and how long the answers
    // are awaited.
    std::string AdresPrzegladarkiSQL = "255.255.255.255";
    std::uint16_t PortPrzegladarkiSQL = 1434;
    int CzasPrzegladarkiSQLMs = 1500;

    // ------------------------------------------------ pages, in page order
    TStronaKreatora* JvWWP_Powitanie() const { return powitanie_; }
    TStronaKreatora* JvWWP_WyborZrodlaDanych() const { return wyborZrodla_; }
    TStronaKreatora* JvWWP_SciezkaMapy() const { return sciezkaMapy_; }
    TStronaKreatora* JvWizard_Aliasy() const { return aliasy_; }
    TStronaKreatora* JvWWP_Podsumowanie() const { return podsumowanie_; }
    TStronyBazyDanych& StronyBazyDanych() const { return *bazy_; }
    TStronyPlikow& StronyPlikow() const { return *pliki_; }

    // ------------------------------------------------ controls
    QLineEdit* cxTextEdit_Nazwa() const { return nazwa_; }
    TGrupaOpcji* cxRB_TypZrodlaDanych() const { return typZrodla_; }
    TEdycjaPrzycisku* cxButtonEdit_SciezkaMapa() const { return sciezkaMapa_; }
    QTableWidget* StringGrid_ListaPol() const { return listaPol_; }
    QCheckBox* cxCB_UruchomKreatorWizualizacji() const { return uruchomWizualizacje_; }

    // The layer's source when it is of exactly that class; else a fresh one
    // of that class in its place (any other source freed), given the kind,
    // with the layer's visualisation reset.
    TZrodloDanych* ZrodloKlasy(const TClassInfo& klasa, int typZrodla);
    template <class T>
    T* ZrodloKlasy(int typZrodla)
    {
        return static_cast<T*>(ZrodloKlasy(T::StaticClassInfo(), typZrodla));
    }

private:
    void ZbudujStrony();
    void UstawTrasy();

    bool WyborZrodlaWejscie();
    void WyborZrodlaWyjscie();
    bool WyborZrodlaSprawdz();
    bool SciezkaMapyWejscie();
    void SciezkaMapyWyjscie();
    void SciezkaMapyPrzycisk();
    bool AliasyWejscie();
    void AliasyWyjscie();
    bool PodsumowanieWejscie();
    bool PodsumowanieKoniec();

    TStronaKreatora* powitanie_;
    TStronaKreatora* wyborZrodla_;
    TStronaKreatora* sciezkaMapy_;
    TStronaKreatora* aliasy_;
    TStronaKreatora* podsumowanie_;
    std::unique_ptr<TStronyBazyDanych> bazy_;
    std::unique_ptr<TStronyPlikow> pliki_;

    QLineEdit* nazwa_;
    TGrupaOpcji* typZrodla_;
    TEdycjaPrzycisku* sciezkaMapa_;
    QTableWidget* listaPol_;
    QCheckBox* uruchomWizualizacje_;

    std::unique_ptr<MSSQLServers::TMSSQLServers> serweryMSSQL_;
    // The map's last read failed: its kernel layer stays marked opened,
    // set up halfway, and is made anew before the next read.
    bool mapaNieodczytana_ = false;
};
