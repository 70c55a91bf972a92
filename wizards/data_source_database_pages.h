#pragma once
// The database pages of the data-source wizard: the kind of connection, the
// connection itself (an ODBC data source name, a SQL Server and database,
// an Access file) and the query whose rows become the layer's data. Each
// page fills its controls from the layer's source when it is reached and
// writes them back when it is left, whichever way. User names and passwords
// are stored enciphered and never written anywhere in the clear.
#include <QObject>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TEdycjaPrzycisku;
class TF_WizardZrodlaDanych;
class TGrupaOpcji;
class TStronaKreatora;

class TStronyBazyDanych : public QObject {
    Q_OBJECT
public:
    explicit TStronyBazyDanych(TF_WizardZrodlaDanych& kreator);

    // Adds the five pages to the wizard, in their order.
    void Zbuduj();

    TStronaKreatora* JvWWP_TypPolaczeniaBazy() const { return typPolaczenia_; }
    TStronaKreatora* JvWWP_WyborODBC() const { return odbc_; }
    TStronaKreatora* JvWWP_WyborMSSQL() const { return mssql_; }
    TStronaKreatora* JvWWP_WyborAccess() const { return access_; }
    TStronaKreatora* JvWWP_Zapytanie() const { return zapytanie_; }

    TGrupaOpcji* cxRB_TypPolaczeniaDoBazy() const { return rodzaj_; }
    QComboBox* cxCB_ODBC() const { return zrodloODBC_; }
    QLineEdit* cxTextEdit_Login() const { return login_; }
    QLineEdit* cxTextEdit_Haslo() const { return haslo_; }
    QComboBox* cxComboBox_Serwer() const { return serwer_; }
    TGrupaOpcji* cxRadioGroup_Autoryzacja() const { return autoryzacja_; }
    QLineEdit* cxTextEdit_Uzytkownik() const { return uzytkownik_; }
    QLineEdit* cxTextEdit_MSHaslo() const { return msHaslo_; }
    QLabel* EtykietaUzytkownika() const { return etykietaUzytkownika_; }
    QLabel* EtykietaHasla() const { return etykietaHasla_; }
    QComboBox* cxComboBox_BazaMS() const { return bazaMS_; }
    TEdycjaPrzycisku* cxButtonEdit_SciezkaAccess() const { return sciezkaAccess_; }
    QTabWidget* Zakladki() const { return zakladki_; }
    QWidget* ZakladkaZapytania() const { return zakladkaZapytania_; }
    QPlainTextEdit* SM_Zapytanie() const { return zapytanieSQL_; }

    // The databases of the server named in the server list, into the
    // database list (what the list's gaining focus does).
    void WyszukajBazyDanych();

private:
    void ZbudujTypPolaczenia();
    void ZbudujODBC();
    void ZbudujMSSQL();
    void ZbudujAccess();
    void ZbudujZapytanie();

    bool TypPolaczeniaWejscie();
    void TypPolaczeniaWyjscie();
    bool ODBCWejscie();
    void ODBCWyjscie();
    bool MSSQLWejscie();
    void MSSQLWyjscie();
    void AutoryzacjaZmiana(int indeks);
    bool AccessWejscie();
    void AccessWyjscie();
    void AccessPrzycisk();
    bool ZapytanieWejscie();
    void ZapytanieWyjscie();

    TF_WizardZrodlaDanych& kreator_;
    TStronaKreatora* typPolaczenia_ = nullptr;
    TStronaKreatora* odbc_ = nullptr;
    TStronaKreatora* mssql_ = nullptr;
    TStronaKreatora* access_ = nullptr;
    TStronaKreatora* zapytanie_ = nullptr;

    TGrupaOpcji* rodzaj_ = nullptr;
    QComboBox* zrodloODBC_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* haslo_ = nullptr;
    QComboBox* serwer_ = nullptr;
    TGrupaOpcji* autoryzacja_ = nullptr;
    QLineEdit* uzytkownik_ = nullptr;
    QLineEdit* msHaslo_ = nullptr;
    QLabel* etykietaUzytkownika_ = nullptr;
    QLabel* etykietaHasla_ = nullptr;
    QComboBox* bazaMS_ = nullptr;
    TEdycjaPrzycisku* sciezkaAccess_ = nullptr;
    QTabWidget* zakladki_ = nullptr;
    QWidget* zakladkaZapytania_ = nullptr;
    QPlainTextEdit* zapytanieSQL_ = nullptr;
    QString pokazaneZapytanie_;
};
