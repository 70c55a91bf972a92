/*
 * Builds the wizard's database pages (connection kind, ODBC, MS SQL, Access and query) and moves
 * their values to and from the layer's data source. Each page gets callbacks: Wejscie fills the
 * controls from the source, Wyjscie writes them back, and Sprawdz, where set, checks the input.
 * The source is the shared state: leaving the kind page asks the wizard for one of the chosen
 * class, and the later pages cast to the class they need and write nothing when it differs. Logins
 * and passwords stay enciphered in the source and are plain only in the edits.
 */
#include "wizards/data_source_database_pages.h"

#include "model/sources/database_source.h"
#include "model/sources/mssql_servers.h"
#include "model/report/report_layer.h"
#include "model/sources/transakcje_library.h"
#include "model/base/ui_services.h"
#include "model/base/value_checks.h"
#include "platform/text.h"
#include "ui_base/dialog_checks.h"
#include "wizards/data_source_wizard.h"
#include "wizards/sql_highlighter.h"
#include "wizards/wizard_controls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

using MSSQLServers::TMSSQLServer;
using MSSQLServers::TMSSQLServers;

namespace {

const char* const kBladODBC = "Wystąpił błąd podczas próby załadowania dostępnych źródeł ODBC";
const char* const kFiltrAccess = "Bazy danych Access (*.mdb, *.accdb)|*.mdb;*.accdb";
const char* const kFolderAccess = "\\DialogOpenSave\\DialogOtworzAccess";

QLabel* Etykieta(const char* tekst, QWidget* dla, QWidget* rodzic)
{
    auto* etykieta = new QLabel(QString::fromUtf8(tekst), rodzic);
    etykieta->setBuddy(dla);
    return etykieta;
}

QComboBox* ListaDoWpisania(const char* nazwa, QWidget* rodzic)
{
    auto* lista = new QComboBox(rodzic);
    lista->setObjectName(nazwa);
    lista->setEditable(true);
    // Without this, pressing Enter would append the typed text to the list, which is meant to hold
    // only entries that were looked up.
    lista->setInsertPolicy(QComboBox::NoInsert);
    return lista;
}

QLineEdit* Edycja(const char* nazwa, QWidget* rodzic, bool haslo = false)
{
    auto* edycja = new QLineEdit(rodzic);
    edycja->setObjectName(nazwa);
    if (haslo)
        edycja->setEchoMode(QLineEdit::Password);
    return edycja;
}

// A stored, enciphered login or password into its edit, deciphered; an
// empty one leaves the edit as it is.
void PokazOdszyfrowany(const std::string& zapisany, QLineEdit* edycja)
{
    std::string jawny;
    // A text that cannot be deciphered also leaves the edit alone, so it may still show what an
    // earlier visit put there.
    if (!zapisany.empty() && DekodujTekst(zapisany, jawny))
        edycja->setText(QString::fromStdString(jawny));
}

// The edit's text enciphered into the stored value; an empty edit, the
// stored text itself (enciphering again would give other bytes), or a text
// the library refuses leaves the stored value as it is.
void ZapiszZaszyfrowany(const QLineEdit* edycja, std::string& zapisany)
{
    const std::string jawny = edycja->text().toStdString();
    if (jawny.empty())
        return;
    std::string byl;
    // The comparison is made on the plain text. When the stored value cannot be deciphered there
    // is nothing to compare, and the typed text replaces it.
    if (!zapisany.empty() && DekodujTekst(zapisany, byl) && byl == jawny)
        return;
    std::string szyfr;
    if (KodujTekst(jawny, szyfr))
        zapisany = szyfr;
}

// Chooses the entry of the stored text (without regard to case); the text
// stands as stored either way, so that leaving the page unchanged keeps it.
void UstawTekstListy(QComboBox* lista, const std::string& tekst)
{
    // The first match wins and -1 means none: with the entries "SRV1" and "srv1", the text "Srv1"
    // chooses index 0.
    int wybrany = -1;
    for (int i = 0; i < lista->count() && wybrany < 0; ++i)
        if (Utf8SameText(lista->itemText(i).toStdString(), tekst))
            wybrany = i;
    lista->setCurrentIndex(wybrany);
    // This must follow setCurrentIndex, which puts the entry's own spelling into the edit, or
    // empties it for -1.
    lista->setEditText(QString::fromStdString(tekst));
}

} // namespace

TStronyBazyDanych::TStronyBazyDanych(TF_WizardZrodlaDanych& kreator) : kreator_(kreator) {}

// Call this once: a second call would add the pages again and overwrite the pointers to the first
// set. The callbacks capture this object, so it must live for as long as the pages can call them.
void TStronyBazyDanych::Zbuduj()
{
    ZbudujTypPolaczenia();
    ZbudujODBC();
    ZbudujMSSQL();
    ZbudujAccess();
    ZbudujZapytanie();
}

// ---------------------------------------------------------------- connection kind

void TStronyBazyDanych::ZbudujTypPolaczenia()
{
    typPolaczenia_ = kreator_.DodajStrone("JvWWP_TypPolaczeniaBazy", "Typy połączeń do bazy danych");
    auto* layout = new QVBoxLayout(typPolaczenia_->Obszar());
    // The order of the options must agree with tpODBC, tpMSSQL and tpAccess, because the item
    // index is used directly as the connection kind, both on entry and on leaving.
    rodzaj_ = new TGrupaOpcji(QString::fromUtf8("Typy połaczeń do bazy danych"), {"ODBC", "MSSQL Server", "Access"},
                              typPolaczenia_->Obszar());
    rodzaj_->setObjectName("cxRB_TypPolaczeniaDoBazy");
    layout->addWidget(rodzaj_);
    layout->addStretch(1);
    typPolaczenia_->Wejscie = [this] { return TypPolaczeniaWejscie(); };
    typPolaczenia_->Wyjscie = [this] { TypPolaczeniaWyjscie(); };
}

bool TStronyBazyDanych::TypPolaczeniaWejscie()
{
    // A layer whose source is missing or not a database leaves the group's current choice as it
    // is.
    if (const auto* zrodlo = dynamic_cast<const TBazaDanych*>(kreator_.Warstwa->GetZrodloDanych()))
        rodzaj_->UstawItemIndex(zrodlo->GetTypPolaczeniaDoBazy());
    return true;
}

void TStronyBazyDanych::TypPolaczeniaWyjscie()
{
    // A fresh source takes its connection kind from its class.
    switch (rodzaj_->ItemIndex()) {
    case tpODBC: kreator_.ZrodloKlasy<TODBCBazaDanych>(tzBazaDanych); break;
    case tpMSSQL: kreator_.ZrodloKlasy<TMSSQLBazaDanych>(tzBazaDanych); break;
    case tpAccess: kreator_.ZrodloKlasy<TAccessBazaDanych>(tzBazaDanych); break;
    // With no matching option the layer's source is left as it is.
    default: break;
    }
}

// ---------------------------------------------------------------- ODBC

void TStronyBazyDanych::ZbudujODBC()
{
    odbc_ = kreator_.DodajStrone("JvWWP_WyborODBC", QString::fromUtf8("Wybór źródła ODBC"));
    QWidget* obszar = odbc_->Obszar();
    zrodloODBC_ = ListaDoWpisania("cxCB_ODBC", obszar);
    login_ = Edycja("cxTextEdit_Login", obszar);
    haslo_ = Edycja("cxTextEdit_Haslo", obszar, true);
    auto* layout = new QFormLayout(obszar);
    layout->addRow(Etykieta("Nazwa zródła ODBC:", zrodloODBC_, obszar), zrodloODBC_);
    layout->addRow(Etykieta("Nazwa użytkownika:", login_, obszar), login_);
    layout->addRow(Etykieta("Hasło:", haslo_, obszar), haslo_);
    odbc_->Wejscie = [this] { return ODBCWejscie(); };
    odbc_->Wyjscie = [this] { ODBCWyjscie(); };
    // Only the source name is checked. The login and password may stay blank, and leaving the page
    // then keeps the stored ones.
    odbc_->Sprawdz = [this] { return SprawdzPoleListy("Nazwa zródła ODBC:", zrodloODBC_); };
}

bool TStronyBazyDanych::ODBCWejscie()
{
    auto* zrodlo = dynamic_cast<TODBCBazaDanych*>(kreator_.Warstwa->GetZrodloDanych());
    if (!zrodlo)
        return true;
    // The login and password are filled in before the names are listed, so they are shown even
    // when the listing throws.
    PokazOdszyfrowany(zrodlo->Login, login_);
    PokazOdszyfrowany(zrodlo->Haslo, haslo_);
    std::vector<OdbcDataSource> nazwy;
    try {
        // A function set on the wizard takes the place of the system's own list.
        nazwy = kreator_.ZrodlaODBC ? kreator_.ZrodlaODBC() : OdbcUserDataSources();
    } catch (const std::exception&) {
        // The page stays usable: a name can still be typed.
        PokazBlad(kBladODBC);
        // The list is not cleared on this path, so entries from an earlier visit remain and only
        // the text is set.
        zrodloODBC_->setEditText(QString::fromStdString(zrodlo->ODBC));
        return true;
    }
    // Clearing waits until the names have been fetched. It empties the edit too, and adding to an
    // empty box selects the first entry, which is why the stored name is put back last.
    zrodloODBC_->clear();
    for (const OdbcDataSource& nazwa : nazwy)
        zrodloODBC_->addItem(QString::fromStdString(nazwa.Name));
    // A name that is not listed (typed before, or a whole connection
    // string) stays as it is stored.
    UstawTekstListy(zrodloODBC_, zrodlo->ODBC);
    return true;
}

void TStronyBazyDanych::ODBCWyjscie()
{
    auto* zrodlo = dynamic_cast<TODBCBazaDanych*>(kreator_.Warstwa->GetZrodloDanych());
    if (!zrodlo)
        return;
    // currentText gives what stands in the edit, so a name that was typed and is not in the list
    // is stored as well.
    zrodlo->ODBC = zrodloODBC_->currentText().toStdString();
    ZapiszZaszyfrowany(login_, zrodlo->Login);
    ZapiszZaszyfrowany(haslo_, zrodlo->Haslo);
}

// ---------------------------------------------------------------- MS SQL

void TStronyBazyDanych::ZbudujMSSQL()
{
    mssql_ = kreator_.DodajStrone("JvWWP_WyborMSSQL", QString::fromUtf8("Wybór serwera MSSQL Server i bazy danych"));
    QWidget* obszar = mssql_->Obszar();
    serwer_ = ListaDoWpisania("cxComboBox_Serwer", obszar);
    autoryzacja_ = new TGrupaOpcji("Autoryzacja", {"Windows", "SQL Server"}, obszar);
    autoryzacja_->setObjectName("cxRadioGroup_Autoryzacja");
    uzytkownik_ = Edycja("cxTextEdit_Uzytkownik", obszar);
    msHaslo_ = Edycja("cxTextEdit_MSHaslo", obszar, true);
    bazaMS_ = ListaDoWpisania("cxComboBox_BazaMS", obszar);
    etykietaUzytkownika_ = Etykieta("Nazwa użytkownika:", uzytkownik_, obszar);
    etykietaHasla_ = Etykieta("Hasło:", msHaslo_, obszar);
    auto* layout = new QFormLayout(obszar);
    layout->addRow(Etykieta("Serwer:", serwer_, obszar), serwer_);
    layout->addRow(autoryzacja_);
    layout->addRow(etykietaUzytkownika_, uzytkownik_);
    layout->addRow(etykietaHasla_, msHaslo_);
    layout->addRow(Etykieta("Baza danych :", bazaMS_, obszar), bazaMS_);
    // The signal is not connected yet, so the starting state of the login and password fields is
    // set by a direct call.
    AutoryzacjaZmiana(autoryzacja_->ItemIndex());
    connect(autoryzacja_, &TGrupaOpcji::ZmianaWyboru, this, &TStronyBazyDanych::AutoryzacjaZmiana);
    // Focus that comes back when a box or the list's own drop-down closes
    // is not the user's step into the list: listing again there would show
    // the same error box without end.
    const auto wyszukaj = [this] {
        // The search runs from a focus handler, and Qt does not support exceptions that pass
        // through its event handling, so a failure ends here as a message.
        try {
            WyszukajBazyDanych();
        } catch (const std::exception& e) {
            PokazBlad(e.what());
        }
    };
    // The box and its inner edit are both watched, so that entering through either one runs the
    // search.
    NaWejsciu(bazaMS_, wyszukaj);
    NaWejsciu(bazaMS_->lineEdit(), wyszukaj);
    mssql_->Wejscie = [this] { return MSSQLWejscie(); };
    mssql_->Wyjscie = [this] { MSSQLWyjscie(); };
    // Only the server is required; an empty database name passes this check.
    mssql_->Sprawdz = [this] { return SprawdzPoleListy("Serwer:", serwer_); };
}

void TStronyBazyDanych::AutoryzacjaZmiana(int indeks)
{
    // Index 1 is "SQL Server"; index 0, or no choice at all, disables the fields. Disabled edits
    // keep their text, and leaving the page still stores it.
    const bool sqlServer = indeks == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{uzytkownik_, msHaslo_, etykietaUzytkownika_, etykietaHasla_})
        w->setEnabled(sqlServer);
}

bool TStronyBazyDanych::MSSQLWejscie()
{
    TZmianaKursora kursor;
    TMSSQLServers& serwery = kreator_.UtworzSerweryMSSQL();
    serwery.WyszukajSerwery(kreator_.AdresPrzegladarkiSQL, kreator_.PortPrzegladarkiSQL,
                            kreator_.CzasPrzegladarkiSQLMs);
    // Both lists are emptied before the source is looked at, so database names of a previously
    // chosen server do not linger.
    serwer_->clear();
    bazaMS_->clear();
    for (int i = 0; i < serwery.Count(); ++i)
        serwer_->addItem(QString::fromStdString(serwery.PobierzSerwer(i)->Nazwa));
    const auto* zrodlo = dynamic_cast<const TMSSQLBazaDanych*>(kreator_.Warstwa->GetZrodloDanych());
    if (!zrodlo)
        return true;
    // The first server added became the current one by itself; this puts the stored name in its
    // place, whether or not the search found that server.
    UstawTekstListy(serwer_, zrodlo->Serwer);
    autoryzacja_->UstawItemIndex(zrodlo->Autoryzacja == amMixed ? 1 : 0);
    // Called directly so that the fields match the choice whether or not setting the index emits
    // the signal.
    AutoryzacjaZmiana(autoryzacja_->ItemIndex());
    PokazOdszyfrowany(zrodlo->Login, uzytkownik_);
    PokazOdszyfrowany(zrodlo->Haslo, msHaslo_);
    // Only the stored name is shown here. The list of databases stays empty until the focus enters
    // the box, which spares a connection to the server when the page opens.
    bazaMS_->setEditText(QString::fromStdString(zrodlo->BazaDanych));
    return true;
}

// Fills the database list from the server named on the page, using the values in the controls
// rather than those in the source, which are not written until the page is left. Errors from the
// search go to the caller, which shows them.
void TStronyBazyDanych::WyszukajBazyDanych()
{
    const QString tekst = bazaMS_->currentText();
    bazaMS_->clear();
    // clear() wipes the edit as well. The text is restored at once so that it survives the early
    // return below and an exception from the search.
    bazaMS_->setEditText(tekst);
    TMSSQLServers& serwery = kreator_.UtworzSerweryMSSQL();
    const std::string nazwa = serwer_->currentText().toStdString();
    TMSSQLServer* serwer = serwery.ZnajdzSerwer(nazwa);
    if (!serwer) {
        if (nazwa.empty())
            return;
        // A typed server that the search did not find is added under that name, so its databases
        // can still be asked for. An empty name has nothing to ask and ended above.
        serwer = serwery.DodajSerwer();
        serwer->Nazwa = nazwa;
    }
    TZmianaKursora kursor;
    // The server gets the login and password in plain text, straight from the edits, unlike the
    // source, which holds them enciphered.
    serwer->Login = uzytkownik_->text().toStdString();
    serwer->Haslo = msHaslo_->text().toStdString();
    serwer->Autoryzacja = autoryzacja_->ItemIndex() == 1 ? amMixed : amWindows;
    serwer->WyszukajBazyDanych();
    const MSSQLServers::TBazyDanych* bazy = serwer->GetBazyDanych();
    for (int i = 0; i < bazy->Count(); ++i)
        bazaMS_->addItem(QString::fromStdString(bazy->PobierzBazeDanych(i)->Nazwa));
    // Adding the first name to the empty list selected it and replaced the text, so the user's
    // text is set a second time. For "Maps" typed and "master" listed first, the edit would
    // otherwise show "master".
    bazaMS_->setEditText(tekst);
}

void TStronyBazyDanych::MSSQLWyjscie()
{
    auto* zrodlo = dynamic_cast<TMSSQLBazaDanych*>(kreator_.Warstwa->GetZrodloDanych());
    if (!zrodlo)
        return;
    zrodlo->Serwer = serwer_->currentText().toStdString();
    // Stored under either kind of authorisation. An empty edit keeps the earlier value, so
    // switching to Windows authorisation does not erase it.
    ZapiszZaszyfrowany(uzytkownik_, zrodlo->Login);
    ZapiszZaszyfrowany(msHaslo_, zrodlo->Haslo);
    // Index 1 gives amMixed; index 0 and no choice both give amWindows, the reverse of the mapping
    // on entry.
    zrodlo->Autoryzacja = autoryzacja_->ItemIndex() == 1 ? amMixed : amWindows;
    zrodlo->BazaDanych = bazaMS_->currentText().toStdString();
}

// ---------------------------------------------------------------- Access

void TStronyBazyDanych::ZbudujAccess()
{
    access_ = kreator_.DodajStrone("JvWWP_WyborAccess", QString::fromUtf8("Wybór bazy danych Access"));
    QWidget* obszar = access_->Obszar();
    sciezkaAccess_ = new TEdycjaPrzycisku(obszar);
    sciezkaAccess_->setObjectName("cxButtonEdit_SciezkaAccess");
    auto* layout = new QFormLayout(obszar);
    layout->addRow(Etykieta("Scieżka do pliku bazy:", sciezkaAccess_, obszar), sciezkaAccess_);
    connect(sciezkaAccess_, &TEdycjaPrzycisku::KliknietoPrzycisk, this, &TStronyBazyDanych::AccessPrzycisk);
    access_->Wejscie = [this] { return AccessWejscie(); };
    access_->Wyjscie = [this] { AccessWyjscie(); };
    // The file must exist before the page passes, so a path typed by hand is checked in the same
    // way as a picked one.
    access_->Sprawdz = [this] { return SprawdzCzyPlikIstnieje(sciezkaAccess_->Tekst()); };
}

bool TStronyBazyDanych::AccessWejscie()
{
    if (const auto* zrodlo = dynamic_cast<const TAccessBazaDanych*>(kreator_.Warstwa->GetZrodloDanych()))
        sciezkaAccess_->UstawTekst(zrodlo->PobierzSciezkeBezwzgledna());
    return true;
}

void TStronyBazyDanych::AccessWyjscie()
{
    // The text goes back through the source's path setter, the counterpart of the getter that
    // filled the edit. Change the two together, or the path will not survive a visit to the page.
    if (auto* zrodlo = dynamic_cast<TAccessBazaDanych*>(kreator_.Warstwa->GetZrodloDanych()))
        zrodlo->UstawSciezkeWzgledna(sciezkaAccess_->Tekst());
}

void TStronyBazyDanych::AccessPrzycisk()
{
    std::string plik;
    // The path is taken only when the dialog reports a choice; otherwise the edit keeps its text.
    if (WybierzPlikKreatora(kFolderAccess, kFiltrAccess, {}, plik))
        sciezkaAccess_->UstawTekst(plik);
}

// ---------------------------------------------------------------- query

void TStronyBazyDanych::ZbudujZapytanie()
{
    zapytanie_ = kreator_.DodajStrone("JvWWP_Zapytanie", "Budowa zapytania");
    QWidget* obszar = zapytanie_->Obszar();
    zakladki_ = new QTabWidget(obszar);
    zakladki_->setObjectName("PageControl_Zapytanie");
    zakladkaZapytania_ = new QWidget(zakladki_);
    zakladkaZapytania_->setObjectName("TabSheet_Zapytanie");
    zapytanieSQL_ = new QPlainTextEdit(zakladkaZapytania_);
    zapytanieSQL_->setObjectName("SM_Zapytanie");
    zapytanieSQL_->setFont(QFont("Courier New", 10));
    // Long lines scroll instead of wrapping, so each line break seen is one that is really in the
    // query.
    zapytanieSQL_->setLineWrapMode(QPlainTextEdit::NoWrap);
    new TPodswietlanieSQL(zapytanieSQL_->document());
    auto* naZakladce = new QVBoxLayout(zakladkaZapytania_);
    naZakladce->setContentsMargins(0, 0, 0, 0);
    naZakladce->addWidget(zapytanieSQL_);
    // The check below repeats this caption, trailing space included; change both together.
    zakladki_->addTab(zakladkaZapytania_, "Zapytanie ");
    auto* layout = new QVBoxLayout(obszar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(zakladki_);
    zapytanie_->Wejscie = [this] { return ZapytanieWejscie(); };
    zapytanie_->Wyjscie = [this] { ZapytanieWyjscie(); };
    zapytanie_->Sprawdz = [this] { return SprawdzPoleMemoNaZakladce("Zapytanie ", zapytanieSQL_, zakladkaZapytania_); };
}

bool TStronyBazyDanych::ZapytanieWejscie()
{
    if (const auto* zrodlo = dynamic_cast<const TBazaDanych*>(kreator_.Warstwa->GetZrodloDanych())) {
        zapytanieSQL_->setPlainText(QString::fromStdString(zrodlo->Zapytanie));
        // Read back from the memo instead of copied from the source, because the memo changes line
        // breaks: "SELECT 1\r\nFROM t" comes back as "SELECT 1\nFROM t". Compared with the stored
        // query, an untouched text would look edited.
        pokazaneZapytanie_ = zapytanieSQL_->toPlainText();
    }
    return true;
}

void TStronyBazyDanych::ZapytanieWyjscie()
{
    auto* zrodlo = dynamic_cast<TBazaDanych*>(kreator_.Warstwa->GetZrodloDanych());
    // The memo keeps line breaks its own way: a query the user did not
    // touch keeps its own bytes.
    if (zrodlo && zapytanieSQL_->toPlainText() != pokazaneZapytanie_)
        zrodlo->Zapytanie = zapytanieSQL_->toPlainText().toStdString();
}
