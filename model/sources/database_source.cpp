#include "model/sources/database_source.h"

#include "kernel/field_names.h"
#include "kernel/non_finite_words.h"
#include "kernel/odbc/connection_keys.h"
#include "kernel/odbc/sql_lexer.h"
#include "kernel/odbc/sql_tables.h"
#include "kernel/odbc/odbc_rowset.h"
#include "kernel/odbc/sqlite_query_judge.h"
#include "model/sources/database_login_rights.h"
#include "model/sources/database_read_scope.h"
#include "model/sources/database_refusals.h"
#include "model/sources/database_routines.h"
#include "model/sources/database_waits.h"
#include "model/sources/field_write_definition.h"
#include "model/sources/layer_base.h"
#include "model/base/global_params.h"
#include "model/sources/transakcje_library.h"
#include "model/base/ui_services.h"
#include "platform/text.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

GEVRA_PUBLISH(TBazaDanych, TZrodloDanych, "TBazaDanych", p)
{
    using C = TBazaDanych;
    p.String("Zapytanie", &C::Zapytanie);
    p.Enum("TypPolaczeniaDoBazy", "t_TypPolaczeniaDoBazyDanych", {"tpODBC", "tpMSSQL", "tpAccess"},
           &C::GetTypPolaczeniaDoBazy, &C::SetTypPolaczeniaDoBazy);
}

GEVRA_PUBLISH(TODBCBazaDanych, TBazaDanych, "TODBCBazaDanych", p)
{
    using C = TODBCBazaDanych;
    p.String("ODBC", &C::OdbcDoZapisu, &C::UstawODBC);
    p.String("Login", &C::Login);
    p.String("Haslo", &C::HasloDoZapisu, &C::UstawHaslo);
}

GEVRA_PUBLISH(TMSSQLBazaDanych, TBazaDanych, "TMSSQLBazaDanych", p)
{
    using C = TMSSQLBazaDanych;
    p.String("Serwer", &C::Serwer);
    p.Enum("Autoryzacja", "t_MSSQLAutoryzacja", {"amWindows", "amMixed"}, &C::Autoryzacja);
    p.String("Login", &C::Login);
    p.String("Haslo", &C::Haslo);
    p.String("BazaDanych", &C::BazaDanych);
}

GEVRA_PUBLISH(TAccessBazaDanych, TBazaDanych, "TAccessBazaDanych", p)
{
    using C = TAccessBazaDanych;
    p.String("Sciezka", &C::Sciezka);
    p.String("Login", &C::Login);
    p.String("Haslo", &C::Haslo);
}

namespace {

// A password of the ODBC text other than the one stored as Haslo stays in
// the text under its own key, enciphered as Haslo is, after this mark.
const char* const kZaszyfrowaneWTekscie = "GEVRA-Transakcje:";

const char* const kBladZmiany =
    "Próba wprowadzenia zmian w źródle danych zakończyła się niepowodzeniem. Wystąpił następujący błąd:\r";

// Every live database source, for sharing connections (the original looked
// through the layers of all open reports).
std::vector<TBazaDanych*>& ZrodlaBazodanowe()
{
    static std::vector<TBazaDanych*> sources;
    return sources;
}

TPoleWyznaczaneCollectionItem* Wyznaczane(TPoleZrodlaDanychCollectionItem* pole)
{
    return dynamic_cast<TPoleWyznaczaneCollectionItem*>(pole);
}

// The columns of its table that a write definition names.
std::vector<const std::string*> NazwyDefinicji(const TPoleDefinicjaZapisu& definicja)
{
    std::vector<const std::string*> nazwy{&definicja.NazwaKolumnyTabeli};
    const TWarunekLaczacyPoleDefinicjaZapisuCollection* warunki = definicja.GetWarunkiLaczace();
    for (int i = 0; i < warunki->Count(); ++i)
        nazwy.push_back(&warunki->PobierzWarunek(i)->PoleKluczTabela);
    return nazwy;
}

bool KolumnaDziesietna(const OdbcColumn& kolumna)
{
    return kolumna.SqlType == SQL_DECIMAL || kolumna.SqlType == SQL_NUMERIC;
}

const char* const kRekordZmieniony =
    "Rekord został zmieniony lub usunięty przez innego użytkownika od chwili, gdy został odczytany; zmiana nie "
    "została zapisana, aby nie zastąpić nowszych danych.\r";
const char* const kRekordZablokowany =
    "Rekord jest właśnie zmieniany przez innego użytkownika i pozostaje zablokowany; zmiana nie została zapisana. "
    "Spróbuj ponownie, gdy tamten użytkownik zapisze lub wycofa swoje zmiany.\r";

// The layers whose connection `polaczenie` is, as the user knows them:
// its name, and its report's.
std::vector<std::string> WarstwyPolaczenia(const OdbcConnection* polaczenie)
{
    std::vector<std::string> nazwy;
    for (const TBazaDanych* source : ZrodlaBazodanowe()) {
        const TWarstwaAbstrakcyjna* warstwa = source->PobierzWarstwe();
        if (!polaczenie || source->Polaczenie.get() != polaczenie || !warstwa)
            continue;
        const std::string raport = warstwa->NazwaRaportu();
        nazwy.push_back("\"" + Widoczny(warstwa->GetNazwa()) + "\"" +
                        (raport.empty() ? std::string() : " raportu \"" + Widoczny(raport) + "\""));
    }
    return nazwy;
}

// The file held by the unsaved edits of the program's own layers, named,
// and what frees it.
std::string OpisBlokadyWProgramie(const std::vector<std::string>& warstwy)
{
    const bool jedna = warstwy.size() == 1;
    std::string lista;
    for (const std::string& nazwa : warstwy)
        lista += (lista.empty() ? "" : ", ") + nazwa;
    return "Plik bazy danych jest zablokowany przez niezapisane zmiany " + std::string(jedna ? "warstwy " : "warstw ") +
           lista + (jedna ? ", otwartej w tym programie" : ", otwartych w tym programie") +
           ", więc ta zmiana nie została zapisana. Zapisanie zmian " + (jedna ? "tamtej warstwy" : "tamtych warstw") +
           " (\"Zapisz zmiany\") albo ich cofnięcie (\"Cofnij wszystkie zmiany\") zwolni plik.";
}

// A fault that says by itself what became of the edits and how to go on.
bool MowiOZmianach(const std::exception& e)
{
    using Kind = EOdbcFault::Kind;
    const auto* usterka = dynamic_cast<const EOdbcFault*>(&e);
    if (!usterka)
        return false;
    switch (usterka->Fault()) {
    case Kind::TransactionLost:
    case Kind::TransactionGivenUp:
    case Kind::TransactionGivenUpUnended:
    case Kind::CommitInDoubt:
    case Kind::CommitGivenUp:
    case Kind::CommitGivenUpUnended: return true;
    default: return false;
    }
}

// A whole number of seconds from a setting, else the default.
int Sekundy(const char* ustawienie, int domyslne)
{
    const std::string tekst = Trim(OdczytajUstawienie(ustawienie));
    if (tekst.empty() || tekst.size() > 6 ||
        !std::all_of(tekst.begin(), tekst.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return domyslne;
    return std::stoi(tekst);
}

// Whether the write-back statement names the column in quotes. A plain
// name the table lacks fails the test statement on every database; a quoted
// one may not (SQLite reads an unknown quoted name as a text), so the
// catalog is asked for those.
bool KolumnaCytowana(const std::string& kolumna)
{
    return NazwaJuzCytowana(kolumna) || NazwaSQL(kolumna, TDialektSQL::Standardowy) != kolumna;
}

// Columns of the query that the field-name rule reads as one name (a
// table's "nazwa" and "NAZWA"): one field of the layer would stand for
// both, and an edit of one would land in the other. Refused whole, as a
// text file's header is; an alias in the query tells them apart.
void OdmowKolumnJakJednej(const std::vector<OdbcColumn>& kolumny)
{
    std::vector<std::string> nazwy;
    nazwy.reserve(kolumny.size());
    for (const OdbcColumn& kolumna : kolumny)
        nazwy.push_back(kolumna.Name);
    const auto para = GisFieldNamesAlike(nazwy);
    if (!para)
        return;
    const OdbcColumn& a = kolumny[para->first];
    const OdbcColumn& b = kolumny[para->second];
    const std::string gdzie = !a.BaseTable.empty() && a.BaseTable == b.BaseTable
                                  ? "tabeli \"" + Widoczny(a.BaseTable) + "\""
                                  : std::string("zwracane przez zapytanie warstwy");
    throw EKomunikatProgramu(OpisKolumnJakJednej(Widoczny(a.Name), Widoczny(b.Name), gdzie) +
                                 " Dane nie zostały wczytane; jednej z tych kolumn trzeba w zapytaniu warstwy "
                                 "nadać inną nazwę (AS).",
                             "42S21");
}

// Leaves the row set browsing on every way out: a row that failed to post
// is dropped, so the next operation starts afresh.
class AnulujPrzyBledzie {
public:
    explicit AnulujPrzyBledzie(OdbcRowSet& rows) : rows_(rows) {}
    ~AnulujPrzyBledzie() { rows_.Cancel(); }
    AnulujPrzyBledzie(const AnulujPrzyBledzie&) = delete;
    AnulujPrzyBledzie& operator=(const AnulujPrzyBledzie&) = delete;

private:
    OdbcRowSet& rows_;
};

} // namespace

OdbcLimits LimityPolaczenia()
{
    const OdbcLimits domyslne;
    OdbcLimits limity;
    limity.LoginSeconds = Sekundy(kUstawienieCzasLogowania, domyslne.LoginSeconds);
    limity.QuerySeconds = Sekundy(kUstawienieCzasZapytania, domyslne.QuerySeconds);
    limity.LockWaitMilliseconds = Sekundy(kUstawienieCzasBlokady, domyslne.LockWaitMilliseconds / 1000) * 1000;
    limity.WriteGrowthBytes =
        static_cast<std::int64_t>(Sekundy(kUstawieniePrzyrostPliku, static_cast<int>(domyslne.WriteGrowthBytes >> 20)))
        << 20;
    limity.ReadBytes =
        static_cast<std::int64_t>(Sekundy(kUstawienieWynikZapytania, static_cast<int>(domyslne.ReadBytes >> 20))) << 20;
    return limity;
}

TFieldType TypPolaKolumny(const OdbcColumn& kolumna)
{
    switch (kolumna.SqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR: return ftString;
    case SQL_WCHAR:
    case SQL_WVARCHAR: return ftWideString;
    case SQL_LONGVARCHAR: return ftMemo;
    case SQL_WLONGVARCHAR: return ftWideMemo;
    case SQL_TINYINT:
    case SQL_SMALLINT: return ftSmallint;
    case SQL_INTEGER: return kolumna.AutoIncrement ? ftAutoInc : ftInteger;
    case SQL_BIGINT: return ftLargeint;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return ftFloat;
    case SQL_NUMERIC:
    case SQL_DECIMAL: return ftBCD;
    case SQL_BIT: return ftBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE: return ftDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return ftTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return ftDateTime;
    case SQL_BINARY:
    case SQL_VARBINARY: return ftVarBytes;
    case SQL_LONGVARBINARY: return ftBlob;
    case SQL_GUID: return ftGuid;
    default: return ftUnknown;
    }
}

// ------------------------------------------------------------------ TBazaDanych

TBazaDanych::TBazaDanych(TWarstwaAbstrakcyjna* warstwa)
    : TZrodloDanych(warstwa), zapytanieGlowne_(std::make_unique<OdbcRowSet>())
{
    SetTypZrodlaDanych(tzBazaDanych);
    ZrodlaBazodanowe().push_back(this);
}

TBazaDanych::~TBazaDanych()
{
    auto& sources = ZrodlaBazodanowe();
    sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
}

std::shared_ptr<OdbcConnection> TBazaDanych::ZnajdzPolaczenie(const std::string& ciag, const TBazaDanych* pomin)
{
    for (TBazaDanych* source : ZrodlaBazodanowe()) {
        if (source == pomin || !source->Polaczenie)
            continue;
        if (source->PolaczenieDoWspoldzielenia() && source->PobierzCiagPolaczenia() == ciag)
            return source->Polaczenie;
    }
    return nullptr;
}

bool TBazaDanych::PolaczenieDoWspoldzielenia() const
{
    return Polaczenie && Polaczenie->Connected() && !Polaczenie->InTransaction() && !Polaczenie->TransactionLost();
}

void TBazaDanych::ZamknijPolaczenie()
{
    zapytanieGlowne_->Close();
    zapytanieGlowne_->SetConnection(nullptr);
    for (auto& [name, query] : zapytaniaPol_) {
        query->Close();
        query->SetConnection(nullptr);
    }
    // The connection closes with its last user.
    Polaczenie.reset();
}

OdbcRowSet* TBazaDanych::ZapytaniePola(const std::string& nazwa) const
{
    for (const auto& [name, query] : zapytaniaPol_)
        if (GisSameFieldName(name, nazwa))
            return query.get();
    return nullptr;
}

void TBazaDanych::UstawZapytaniePola(const std::string& nazwa, std::unique_ptr<OdbcRowSet> zapytanie)
{
    for (auto& [name, query] : zapytaniaPol_)
        if (GisSameFieldName(name, nazwa)) {
            query = std::move(zapytanie);
            return;
        }
    zapytaniaPol_.emplace_back(nazwa, std::move(zapytanie));
    std::sort(zapytaniaPol_.begin(), zapytaniaPol_.end(),
              [](const auto& a, const auto& b) { return GisFieldNameKey(a.first) < GisFieldNameKey(b.first); });
}

void TBazaDanych::ZamknijZapytaniaPol()
{
    for (auto& [name, query] : zapytaniaPol_)
        query->Close();
}

void TBazaDanych::PrzeniesZapytania()
{
    zapytanieGlowne_->SetConnection(Polaczenie.get());
    for (auto& [name, query] : zapytaniaPol_)
        query->SetConnection(Polaczenie.get());
}

SqlSyntax TBazaDanych::SkladniaZapytania() const
{
    if (!Polaczenie || !Polaczenie->Connected())
        return SqlSyntax::Of(OdbcDbms::Generic);
    const OdbcDbms dbms = JestAccess() ? OdbcDbms::Access : Polaczenie->Dialect().Kind();
    SqlSyntax skladnia = SqlSyntax::Of(dbms);
    if (dbms == OdbcDbms::PostgreSQL) {
        // A server kept on the old rules reads a backslash in a plain text
        // as an escape.
        try {
            const OdbcResult r = Polaczenie->Query("SHOW standard_conforming_strings");
            if (r.RecordCount() != 1 || r.Rows[0].empty() || r.Rows[0][0].AsString() != "on")
                skladnia.BackslashInTexts = SqlSyntax::Backslash::Escape;
        } catch (const std::exception&) {
            // The user's stop is the caller's to tell, at once.
            if (Polaczenie->Abandoned())
                throw;
            skladnia.BackslashInTexts = SqlSyntax::Backslash::Unknown;
        }
    }
    return skladnia;
}

std::string TBazaDanych::ZapytanieZParametrami() const { return ZapytanieZParametrami(SkladniaZapytania()); }

std::string TBazaDanych::ZapytanieZParametrami(const SqlSyntax& skladnia) const
{
    std::string sql = Zapytanie;
    const TParametryGlobalne& params = ParametryGlobalne();
    for (int i = 0; i < params.LiczbaParametrow(); ++i) {
        const std::string name = params.NazwaParametru(i);
        if (!name.empty())
            sql = SqlWithValue(sql, name, params.WartoscParametruNr(i), skladnia);
    }
    return sql;
}

std::string TBazaDanych::Odszyfruj(const std::string& zapisany) const
{
    if (zapisany.empty())
        return {};
    if (const auto it = odszyfrowane_.find(zapisany); it != odszyfrowane_.end())
        return it->second;
    std::string jawny;
    DekodujTekst(zapisany, jawny);
    odszyfrowane_[zapisany] = jawny;
    return jawny;
}

bool TBazaDanych::Polacz()
{
    // Edits that a lost connection took with it are not connected over
    // again as if there had been none: the user hears of the loss until
    // giving them up.
    if (Polaczenie && Polaczenie->TransactionLost()) {
        // The texts of a wait the user stopped say the way back themselves.
        PokazBlad("Błąd obsługi bazy danych:\r" + OpisUtratyZmian() +
                  (Polaczenie->Abandoned() ? std::string()
                                           : std::string("\rAby ponownie odczytać warstwę z bazy danych, cofnij "
                                                         "wszystkie jej zmiany (\"Cofnij wszystkie zmiany\").")));
        return false;
    }
    const OdbcLimits limity = LimityPolaczenia();
    if (Polaczenie && Polaczenie->Connected()) {
        Polaczenie->SetLimits(limity);
        return true;
    }
    // The report's text reaches the driver only with what a data source
    // needs: any other driver option is refused before anything connects.
    std::string ciag;
    try {
        ciag = OdbcGuardedConnectionString(CiagPolaczeniaODBC());
    } catch (const std::exception& e) {
        PokazBlad(std::string("Błąd obsługi bazy danych:\rBłąd w nawiązywaniu połączenia z serwerem bazy danych.\r") +
                  OpisBleduBazy(e));
        return false;
    }
    if (!Polaczenie) {
        if (auto shared = ZnajdzPolaczenie(PobierzCiagPolaczenia(), this)) {
            Polaczenie = std::move(shared);
            Polaczenie->SetLimits(limity);
            PrzeniesZapytania();
            return true;
        }
        Polaczenie = std::make_shared<OdbcConnection>();
    }
    Polaczenie->SetLimits(limity);
    Polaczenie->SetAbortCheck([] { return PrzerwanieOczekiwaniaNaBaze(); });
    // Tried again only when the link failed: a refused login tried three
    // times counts three failed logins against the account, a timeout
    // waits three times as long, and a cancel is the user's answer.
    // A connection opened anew has given nothing up yet.
    porzucenieZgloszone_ = false;
    std::string blad;
    for (int attempt = 0; attempt < 3 && !Polaczenie->Connected(); ++attempt) {
        try {
            TZmianaKursora kursor;
            Polaczenie->Open(ciag);
        } catch (const EOdbcError& e) {
            blad = OpisBleduBazy(e);
            if (!e.LinkFailed())
                break;
        } catch (const std::exception& e) {
            blad = OpisBleduBazy(e);
            break;
        }
    }
    PrzeniesZapytania();
    if (!Polaczenie->Connected()) {
        PokazBlad("Błąd obsługi bazy danych:\rBłąd w nawiązywaniu połączenia z serwerem bazy danych." +
                  (blad.empty() ? std::string() : "\r" + blad));
        return false;
    }
    return true;
}

bool TBazaDanych::OtworzZapytanie()
{
    zapytanieGlowne_->Close();
    zapytanieGlowne_->SetConnection(Polaczenie.get());
    zapytanieGlowne_->SetSql({});
    zapytanieGlowne_->SetCancellable(true);
    const bool postgres = Polaczenie->Dialect().Kind() == OdbcDbms::PostgreSQL;
    const bool sqlite = !JestAccess() && Polaczenie->Dialect().Kind() == OdbcDbms::SQLite;
    // Someone else's report runs with the reader's login: its query reads,
    // and does nothing else. Amid the user's unsaved edits it reads in a
    // savepoint, so that neither the query nor its failure touches them.
    const bool wTransakcji = Polaczenie->InTransaction();
    TOdczytZapytania odczyt(*Polaczenie);
    try {
        std::string sql;
        SqliteJudgedQuery osadzone;
        if (sqlite) {
            // SQLite's own parser judges the text: one statement that only
            // reads and calls only the functions reading needs; the driver
            // gets the statement as it was judged.
            osadzone = SqliteJudgeQuery(*Polaczenie, ZapytanieZParametrami());
            sql = osadzone.Text;
            SqliteRefuseLongValues(*Polaczenie, osadzone);
        } else {
            const SqlSyntax skladnia = SkladniaZapytania();
            sql = ZapytanieZParametrami(skladnia);
            if (SqlStatementCount(sql, skladnia) > 1)
                throw EKomunikatProgramu(
                    "Zapytanie warstwy może być tylko jednym poleceniem SELECT, a ten tekst zawiera po "
                    "nim kolejne polecenie; nie zostało ono wykonane.",
                    "42000");
            // Transaction control (COMMIT, ROLLBACK) would end or discard
            // the user's unsaved edits; the writing statements change the
            // database.
            const std::string slowo = SqlLeadingWord(sql, skladnia);
            if (slowo != "SELECT" && slowo != "WITH" && slowo != "VALUES" && !(postgres && slowo == "TABLE"))
                throw EKomunikatProgramu(
                    "Zapytanie warstwy może być tylko poleceniem odczytu (SELECT, WITH, VALUES" +
                        std::string(postgres ? ", TABLE" : "") + "), a ten tekst " +
                        (slowo.empty() ? std::string("nie zaczyna się od żadnego z nich") : "zaczyna się od " + slowo) +
                        "; nie zostało ono wykonane.",
                    "42000");
            // A line comment at the end would take in what the driver adds
            // after the query (its cursor's FETCH, a row's reload).
            if (SqlEndsInLineComment(sql, skladnia))
                sql += '\n';
        }
        zapytanieGlowne_->SetSql(sql);
        TZmianaKursora kursor;
        if (postgres) {
            odczyt.Rozpocznij();
            // Before the server plans the text (which may run its
            // functions): a login that can change the server outside the
            // transaction reads only a table named alone.
            if (const std::string powod = PowodUprawnienSerwera(*Polaczenie); !powod.empty()) {
                sql = ZapytanieTabeliPoNazwie(*Polaczenie, sql);
                if (sql.empty())
                    throw EKomunikatProgramu(
                        powod + ", więc zapytanie warstwy mogłoby zmienić serwer mimo odczytu (zapisać "
                                "lub odczytać jego pliki, uruchomić program, przerwać inne połączenia), "
                                "a wycofanie odczytu by tego nie cofnęło. Zapytanie nie zostało "
                                "wykonane. Połącz warstwę jako użytkownik bez tych uprawnień albo "
                                "wskaż w zapytaniu samą tabelę: SELECT * FROM tabela.",
                        "42501");
                zapytanieGlowne_->SetSql(sql);
            }
            // The server's own parser counts the statements, whatever the
            // driver makes of the text: a cursor opens on one reading
            // statement only, and opening it runs nothing. The text goes
            // to the server as a parameter's value in hexadecimal digits,
            // which no setting of the server or the driver reads apart.
            std::string hex;
            for (const unsigned char c : sql) {
                hex += "0123456789abcdef"[c >> 4];
                hex += "0123456789abcdef"[c & 15];
            }
            Polaczenie->Query("SELECT set_config('gevra.zapytanie_warstwy', convert_from(decode(?, 'hex'), 'UTF8'), "
                              "true)",
                              {Variant(hex)});
            Polaczenie->Execute("DO $gevra$DECLARE k refcursor; BEGIN OPEN k FOR EXECUTE "
                                "current_setting('gevra.zapytanie_warstwy'); CLOSE k; END$gevra$");
        } else if (sqlite) {
            odczyt.Rozpocznij();
        }
        zapytanieGlowne_->Open();
        // SQLite's driver gives no columns of a VALUES statement; its rows
        // are read as a SELECT of them.
        if (sqlite && zapytanieGlowne_->Columns().empty() && osadzone.Columns > 0) {
            zapytanieGlowne_->SetSql(SqliteQueryAsSelect(*Polaczenie, osadzone).Text);
            zapytanieGlowne_->Open();
        }
        // A statement that gives no columns is no layer's query.
        if (zapytanieGlowne_->Columns().empty())
            throw EKomunikatProgramu("Zapytanie warstwy nie zwraca żadnych kolumn; warstwa może powstać tylko z wyniku "
                                     "zapytania SELECT.",
                                     "42000");
        OdmowKolumnJakJednej(zapytanieGlowne_->Columns());
        odczyt.Zakoncz();
        if (wTransakcji)
            Polaczenie->CheckTransactionHeld();
    } catch (const std::exception& e) {
        std::string opis = OpisBleduBazy(e);
        try {
            odczyt.Zakoncz();
        } catch (const std::exception& blad) {
            ZapiszWLogu(std::string("Nie można zakończyć odczytu zapytania warstwy: ") + blad.what());
        }
        // Edits the database no longer holds are said to be lost, not
        // saved later as if they were kept.
        if (wTransakcji && Polaczenie->Abandoned())
            opis = OpisUtratyZmian(); // names the user's stop and the way back
        else if (wTransakcji)
            try {
                Polaczenie->CheckTransactionHeld();
            } catch (const std::exception& utracona) {
                if (const std::string dopisek = OpisBleduBazy(utracona); opis.find(dopisek) == std::string::npos)
                    opis += "\r" + dopisek;
            }
        zapytanieGlowne_->Close();
        PokazBlad("Bład podczas otwierania zapytania " + Widoczny(Zapytanie) + ".\r" + opis);
        return false;
    }
    return true;
}

std::string TBazaDanych::ZapytanieZapisu(const TPoleDefinicjaZapisu& definicja) const
{
    return definicja.UtworzZapytanie();
}

std::string TBazaDanych::ZapytanieTestowe(const TPoleDefinicjaZapisu& definicja) const
{
    // "SELECT top 1" is SQL Server's and Access's form; the others limit
    // their rows their own way.
    const std::string sql = ZapytanieZapisu(definicja);
    if (!Polaczenie || sql.rfind("SELECT ", 0) != 0)
        return definicja.UtworzZapytaniePierwszy();
    const OdbcDialect dialect = JestAccess() ? OdbcDialect(OdbcDbms::Access) : Polaczenie->Dialect();
    return dialect.SelectTop(sql.substr(7), 1);
}

bool TBazaDanych::OdczytajPola()
{
    TOperacjaNaBazie operacja;
    LiczbaRekordow = 0;
    UniewaznijIndeks();
    odszyfrowane_.clear();
    if (!Polacz() || !OtworzZapytanie())
        return false;
    TPoleZrodlaDanychCollection* lista = GetPola()->Count() == 0 ? GetPola() : GetPolaOdczytane();
    lista->Clear();
    for (const OdbcColumn& kolumna : zapytanieGlowne_->Columns()) {
        TPoleZrodlaDanychCollectionItem* item = lista->DodajPole();
        const TFieldType typ = TypPolaKolumny(kolumna);
        item->SetNazwa(kolumna.Name);
        item->SetTyp(typ);
        item->SetPrecyzja(typ == ftFloat || typ == ftCurrency || typ == ftBCD ? kolumna.Scale : 0);
        item->SetWielkosc(static_cast<int32_t>(std::min<std::int64_t>(kolumna.Size, INT32_MAX)));
        item->SetTypGIS(TPoleZrodlaDanychCollectionItem::TypGISDlaTypu(typ));
    }
    if (lista == GetPolaOdczytane()) {
        for (int i = 0; i < GetPola()->Count(); ++i) {
            const TPoleZrodlaDanychCollectionItem* pole = GetPola()->PobierzPole(i);
            const TPoleDefinicjaZapisu* definicja = pole->GetDefinicjaZapisu();
            if (!pole->GetZapisywalne() || !pole->GetZapisDefiniowany() || !definicja)
                continue;
            // A write column (or key) that the table holds twice by the
            // field rule: the write could land in the other one.
            for (const std::string* kolumna : NazwyDefinicji(*definicja))
                if (const auto para = KolumnyJakJedna(*kolumna, definicja->NazwaTabeli, Polaczenie.get())) {
                    zapytanieGlowne_->Close();
                    PokazBlad(OpisKolumnJakJednej(Widoczny(para->first), Widoczny(para->second),
                                                  "tabeli \"" + Widoczny(definicja->NazwaTabeli) + "\"") +
                              " Pole \"" + Widoczny(pole->GetNazwa()) +
                              "\" zapisuje swoje wartości do jednej z nich, a nie wiadomo, do której; dane warstwy nie "
                              "zostały wczytane.");
                    return false;
                }
            if (!SprawdzZapytanie(ZapytanieTestowe(*definicja), Polaczenie.get()) ||
                (KolumnaCytowana(definicja->NazwaKolumnyTabeli) &&
                 !KolumnaIstnieje(definicja->NazwaKolumnyTabeli, definicja->NazwaTabeli, Polaczenie.get())))
                continue;
            auto query = std::make_unique<OdbcRowSet>(Polaczenie.get());
            query->SetSql(ZapytanieZapisu(*definicja));
            UstawZapytaniePola(pole->GetNazwa(), std::move(query));
            TPoleZrodlaDanychCollectionItem* item = lista->DodajPole();
            item->SetNazwa(pole->GetNazwa());
            item->SetTyp(pole->GetTyp());
            item->SetTypGIS(pole->GetTypGIS());
        }
        UzgodnijPola();
    }
    OznaczPolaTylkoDoOdczytu();
    LiczbaRekordow = zapytanieGlowne_->RecordCount();
    return true;
}

void TBazaDanych::OznaczPolaTylkoDoOdczytu()
{
    // Known at open: a column the query computes cannot be written, so its
    // field is read-only; a column of the table can.
    for (int i = 0; i < GetPola()->Count(); ++i) {
        TPoleZrodlaDanychCollectionItem* pole = GetPola()->PobierzPole(i);
        if (Wyznaczane(pole) || pole->GetZapisDefiniowany())
            continue;
        const int kolumna = zapytanieGlowne_->FieldIndex(pole->GetNazwa());
        if (kolumna >= 0)
            pole->SetZapisywalne(zapytanieGlowne_->Writable(kolumna));
    }
}

bool TBazaDanych::KolumnaZapisywalna(const TPoleZrodlaDanychCollectionItem& pole) const
{
    const int kolumna = zapytanieGlowne_->FieldIndex(pole.GetNazwa());
    if (kolumna >= 0 && zapytanieGlowne_->Writable(kolumna))
        return true;
    PokazBlad("Pole \"" + Widoczny(pole.GetNazwa()) + "\" jest tylko do odczytu: " +
              (kolumna >= 0
                   ? "zapytanie warstwy wylicza jego wartość, a tabela " +
                         (zapytanieGlowne_->UpdateTable().empty() ? std::string("zapytania")
                                                                  : Widoczny(zapytanieGlowne_->UpdateTable())) +
                         " nie ma takiej kolumny."
                   : std::string("zapytanie warstwy nie zawiera takiej kolumny.")) +
              " Zmiana nie może zostać zapisana w źródle danych.");
    return false;
}

bool TBazaDanych::PrzyjmujeNaN(const std::string& pole) const
{
    const TPoleZrodlaDanychCollectionItem* item = GetPola()->ZnajdzPole(pole);
    if (!item || !Polaczenie || item->GetZapisDefiniowany())
        return false;
    const int kolumna = zapytanieGlowne_->FieldIndex(item->GetNazwa());
    return kolumna >= 0 && zapytanieGlowne_->Writable(kolumna) &&
           Polaczenie->Dialect().HoldsNonFinite(zapytanieGlowne_->Columns()[static_cast<size_t>(kolumna)].SqlType,
                                                std::numeric_limits<double>::quiet_NaN());
}

Variant TBazaDanych::OdczytajZZapytania(const TPoleZrodlaDanychCollectionItem& pole, int32_t rekord)
{
    if (pole.GetZapisDefiniowany()) {
        Variant wartosc = Variant::Null();
        if (pole.GetZapisywalne())
            CzytajPrzezDefinicje(rekord, pole.GetNazwa(), wartosc);
        return wartosc;
    }
    const int kolumna = zapytanieGlowne_->FieldIndex(pole.GetNazwa());
    if (kolumna < 0 || !zapytanieGlowne_->MoveTo(rekord))
        return Variant::Null();
    return zapytanieGlowne_->Value(kolumna);
}

void TBazaDanych::PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc)
{
    if (LiczbaRekordow == 0)
        return;
    try {
        const int32_t uid = UIDRekordu(rekord);
        TPoleZrodlaDanychCollectionItem* item = GetPola()->ZnajdzPole(pole);
        TPoleWyznaczaneCollectionItem* wyznaczane = item ? Wyznaczane(item) : nullptr;
        if (wyznaczane && CzytajWyznaczaneJakZwykle() && item->GetZapisywalne() && !wyznaczane->Przeliczaj) {
            const Variant held = item->OdczytajZapisanaWartosc(uid);
            if (!OdczytBezposredni && !held.IsNull()) {
                wartosc = held;
                return;
            }
            wartosc = OdczytajZZapytania(*item, rekord);
            item->ZapiszWartoscWObiekcie(uid, wartosc, false);
            return;
        }
        // The read-through rule, but that the value read from the query is
        // not left on the object: the query's rows hold every value, and a
        // walk over objects built without values held a second copy of each
        // it read (10^6 records, two fields: +330 MB).
        if (!OdczytajTrzymana(pole, rekord, uid, !OdczytBezposredni, item, wartosc))
            wartosc = OdczytajZZapytania(*item, rekord);
    } catch (const std::exception&) {
        PokazBlad("Wystapił błąd podczas pobierania wartości pola " + Widoczny(pole));
        throw;
    }
}

int32_t TBazaDanych::PobierzIdentyfikator(int32_t uid, bool utworz)
{
    const int32_t rekord = RekordDlaUID(uid);
    if (rekord >= 0 || !utworz)
        return rekord;
    return DodajWierszRekordu(uid, kStatusDodany);
}

int32_t TBazaDanych::PobierzPierwszy()
{
    BiezacyRekord = -1;
    if (LiczbaRekordow == 0 || !zapytanieGlowne_->MoveTo(1))
        return -1;
    BiezacyRekord = zapytanieGlowne_->RecNo();
    return BiezacyRekord;
}

int32_t TBazaDanych::PobierzNastepny()
{
    if (LiczbaRekordow == 0 || BiezacyRekord == -1)
        return -1;
    if (zapytanieGlowne_->RecNo() != BiezacyRekord)
        zapytanieGlowne_->MoveTo(BiezacyRekord);
    if (!zapytanieGlowne_->MoveTo(zapytanieGlowne_->RecNo() + 1)) {
        BiezacyRekord = -1;
        return -1;
    }
    BiezacyRekord = zapytanieGlowne_->RecNo();
    return BiezacyRekord;
}

bool TBazaDanych::IstniejaNiezapisaneZmiany()
{
    // Edits lost with the connection count until the user gives them up.
    return TZrodloDanych::IstniejaNiezapisaneZmiany() ||
           (Polaczenie && (Polaczenie->InTransaction() || Polaczenie->TransactionLost()));
}

bool TBazaDanych::ZapiszTrwaleZmiany(bool pytaj)
{
    TOperacjaNaBazie operacja;
    if (pytaj && !ZadajPytanieZTytulem("Czy chcesz zapisać zmodyfikowaną warstwę?", "Pytanie"))
        return false;
    if (const std::string powod = PlikPrzeniesiony(); !powod.empty()) {
        PokazBlad(std::string("Operacja trwałego zapisu w źródle danych zakończyła się niepowodzeniem. Wystąpił "
                              "następujący błąd:\r") +
                  powod);
        return false;
    }
    try {
        if (Polaczenie) {
            const bool wTransakcji = Polaczenie->InTransaction() || Polaczenie->CommitInDoubt();
            Polaczenie->Commit();
            // The link went down amid the commit and the server, asked
            // anew, said that it kept the edits.
            if (wTransakcji && !Polaczenie->Connected())
                PokazInformacje("Połączenie z serwerem bazy danych zostało zerwane w trakcie trwałego zapisu, ale "
                                "serwer potwierdził, że zmiany zostały zapisane.");
        }
    } catch (const std::exception& e) {
        // Neither success nor failure was learnt: only that is said.
        if (const auto* usterka = dynamic_cast<const EOdbcFault*>(&e);
            usterka && (usterka->Fault() == EOdbcFault::Kind::CommitInDoubt ||
                        usterka->Fault() == EOdbcFault::Kind::CommitGivenUp ||
                        usterka->Fault() == EOdbcFault::Kind::CommitGivenUpUnended)) {
            PokazBlad(OpisPorzuconych(e));
            return false;
        }
        PokazBlad(std::string("Operacja trwałego zapisu w źródle danych zakończyła się niepowodzeniem. Wystąpił "
                              "następujący błąd:\r") +
                  OpisPorzuconych(e));
        return false;
    }
    return true;
}

std::string TBazaDanych::PlikPrzeniesiony() const
{
    if (!Polaczenie || !Polaczenie->InTransaction())
        return {};
    const SqliteFileAtPath plik = Polaczenie->SqliteFileNow();
    const std::string dalej = " Zmiany warstwy pozostają niezapisane; można je cofnąć (\"Cofnij wszystkie zmiany\") "
                              "i odczytać warstwę ponownie.";
    switch (plik.Now) {
    case SqliteFileAtPath::State::Replaced:
        return "Plik bazy danych \"" + Widoczny(plik.Path) +
               "\" został zastąpiony innym plikiem po otwarciu warstwy: zmiany trafiłyby do poprzedniego pliku, "
               "nie do tego, który teraz nosi tę nazwę, więc nie zostały zapisane." +
               dalej;
    case SqliteFileAtPath::State::Gone:
        return "Pliku bazy danych \"" + Widoczny(plik.Path) +
               "\" nie ma już pod tą nazwą (został przeniesiony lub usunięty po otwarciu warstwy), więc zmiany nie "
               "zostały zapisane." +
               dalej;
    default: return {};
    }
}

bool TBazaDanych::CofnijNiezapisaneZmiany()
{
    TOperacjaNaBazie operacja;
    try {
        if (Polaczenie)
            Polaczenie->Rollback();
    } catch (const std::exception&) {
        // A connection that went down took the edits with it.
        return !Polaczenie->Connected();
    }
    return true;
}

void TBazaDanych::RozpocznijTransakcje()
{
    if (!Polaczenie || Polaczenie->InTransaction())
        return;
    if (!PolaczenieWolne()) {
        auto prywatne = std::make_shared<OdbcConnection>();
        prywatne->SetLimits(Polaczenie->Limits());
        prywatne->SetAbortCheck([] { return PrzerwanieOczekiwaniaNaBaze(); });
        try {
            prywatne->Open(OdbcGuardedConnectionString(CiagPolaczeniaODBC()));
        } catch (const std::exception&) {
            prywatne.reset();
        }
        if (!prywatne) {
            PokazBlad("Nie można utworzyć nowego połączenia do bazy, dlatego przy trwałym zapisie elementów warstwy "
                      "do bazy, zostaną zapisane zmiany na pozostałych warstwach korzystających z tego samego "
                      "połączenia");
        } else {
            Polaczenie = std::move(prywatne);
            PrzeniesZapytania();
        }
    }
    Polaczenie->BeginTransaction();
}

// ------------------------------------------------------------------ writing

Variant TBazaDanych::WartoscDoKolumny(const TPoleZrodlaDanychCollectionItem& pole, const OdbcRowSet& zapytanie,
                                      int kolumna, const Variant& wartosc) const
{
    if (!JestAccess() || kolumna < 0 || !KolumnaDziesietna(zapytanie.Columns()[static_cast<size_t>(kolumna)]) ||
        !wartosc.IsNumeric())
        return wartosc;
    return Variant(OdbcDialect(OdbcDbms::Access).RoundDecimal(wartosc.AsDouble(), pole.GetPrecyzja()));
}

void TBazaDanych::UstawWartosciRekordu()
{
    OdbcRowSet& q = *zapytanieGlowne_;
    const bool nowy = q.GetState() == OdbcRowSet::State::Insert;
    if (q.RecordCount() == 0 && !nowy)
        return;
    const int32_t uid = UIDRekordu(nowy ? q.RecordCount() + 1 : q.RecNo());
    for (int i = 0; i < GetPola()->Count(); ++i) {
        const TPoleZrodlaDanychCollectionItem* pole = GetPola()->PobierzPole(i);
        if (!pole->GetZapisywalne() || pole->GetZapisDefiniowany())
            continue;
        const int kolumna = q.FieldIndex(pole->GetNazwa());
        if (kolumna < 0 || !q.Writable(kolumna))
            continue;
        // A new row gets NULL for an attribute the user left without a
        // value, not the kernel's 0, '' or 1900-01-01. An existing row
        // keeps what the object does not hold (values are read onto objects
        // only when asked for) and what it holds unchanged, so nothing the
        // user did not change is written; a value the user cleared is
        // written as NULL.
        if (nowy) {
            q.SetValue(kolumna, WartoscDoKolumny(*pole, q, kolumna, pole->OdczytajZapisanaWartosc(uid)));
            continue;
        }
        const Variant trzymana = pole->OdczytajTrzymanaWartosc(uid);
        if (trzymana.IsEmpty())
            continue;
        const Variant held = WartoscDoKolumny(*pole, q, kolumna, trzymana.IsNull() ? Variant::Null() : trzymana);
        // The layer holds an empty text as no value: a text read empty is
        // not cleared.
        const Variant stored = q.Value(kolumna);
        if (held.IsNull() ? stored.IsNull() || (stored.IsString() && stored.StringRef().empty())
                          : !stored.IsNull() && Variant::Compare(held, stored) == VariantRelation::Equal)
            continue;
        q.SetValue(kolumna, held);
    }
}

std::string TBazaDanych::OpisPorzuconych(const std::exception& e)
{
    if (!Polaczenie || !Polaczenie->Abandoned()) {
        porzucenieZgloszone_ = false;
        return OpisBleduBazy(e);
    }
    const auto* usterka = dynamic_cast<const EOdbcFault*>(&e);
    const std::string pozniej = usterka && porzucenieZgloszone_ ? OpisPorzuconychWczesniej(*usterka) : std::string();
    if (usterka && !OpisPorzuconychWczesniej(*usterka).empty())
        porzucenieZgloszone_ = true;
    return pozniej.empty() ? OpisBleduBazy(e) : pozniej;
}

std::string TBazaDanych::OpisUtratyZmian()
{
    return OpisPorzuconych(Polaczenie->CommitInDoubt() ? Polaczenie->DoubtFault() : Polaczenie->LostFault());
}

void TBazaDanych::PokazBladZapisu(const std::exception& e, const std::string& naglowek,
                                  const std::function<void()>& odswiez)
{
    // A write that found the connection gone says what went with it; when
    // the user stopped the wait, that alone says all.
    if (Polaczenie && Polaczenie->TransactionLost()) {
        if (MowiOZmianach(e))
            PokazBlad(naglowek + OpisPorzuconych(e));
        else if (Polaczenie->Abandoned())
            PokazBlad(naglowek + OpisUtratyZmian());
        else
            PokazBlad(naglowek + OpisBleduBazy(e) + "\r" + OpisUtratyZmian());
        return;
    }
    if (dynamic_cast<const EOdbcRowChanged*>(&e)) {
        if (ZadajPytanieZTytulem(std::string(kRekordZmieniony) + OpisBleduBazy(e) +
                                     "\rCzy odczytać ten rekord ponownie z bazy danych?",
                                 "Pytanie") &&
            odswiez)
            odswiez();
        return;
    }
    // The program's own layer holds the file: named, with the way to free
    // it, since no wait would.
    if (const auto* usterka = dynamic_cast<const EOdbcFault*>(&e);
        usterka && usterka->Fault() == EOdbcFault::Kind::LockHeldHere) {
        const std::vector<std::string> warstwy =
            Polaczenie ? WarstwyPolaczenia(Polaczenie->SqliteLockHolderHere()) : std::vector<std::string>();
        PokazBlad(naglowek + (warstwy.empty() ? OpisBleduBazy(e) : OpisBlokadyWProgramie(warstwy)));
        return;
    }
    // Told by the error's code, not its words, which a trigger's RAISE may
    // choose: PostgreSQL's lock_not_available, SQLite's SQLITE_BUSY (its
    // driver's native error is SQLite's own code).
    const auto* odbc = dynamic_cast<const EOdbcError*>(&e);
    const bool sqlite = Polaczenie && Polaczenie->Dialect().Kind() == OdbcDbms::SQLite;
    if (odbc && (odbc->SqlState() == "55P03" || (sqlite && odbc->NativeError() == 5))) {
        // SQLite's driver says only that the file is locked, which the
        // message has said in the program's words.
        std::string tekst = naglowek + kRekordZablokowany;
        if (sqlite)
            tekst.pop_back();
        else
            tekst += OpisBleduBazy(e);
        PokazBlad(tekst);
        return;
    }
    // The user stopped the wait for another program's lock: the statement
    // did nothing, and SQLite kept the edits made before it.
    if (const auto* usterka = dynamic_cast<const EOdbcFault*>(&e);
        usterka && usterka->Fault() == EOdbcFault::Kind::LockWaitStopped) {
        PokazBlad(naglowek + OpisBleduBazy(e) + " Ta zmiana nie została zapisana." +
                  (Polaczenie && Polaczenie->InTransaction()
                       ? " Wcześniejsze niezapisane zmiany warstwy pozostają w bazie danych do zapisania (\"Zapisz "
                         "zmiany\") lub cofnięcia."
                       : std::string()));
        return;
    }
    PokazBlad(naglowek + OpisBleduBazy(e));
}

void TBazaDanych::OdswiezRekord(int32_t rekord)
{
    try {
        if (!Polaczenie)
            throw EOdbcFault("The connection is not open.", "08003", EOdbcFault::Kind::NotConnected);
        // The layer's query runs again: as read-only as at its open.
        TOdczytZapytania odczyt(*Polaczenie);
        odczyt.Rozpocznij();
        const bool odczytany = zapytanieGlowne_->MoveTo(rekord) && zapytanieGlowne_->Reload();
        odczyt.Zakoncz();
        if (!odczytany) {
            PokazBlad("Nie można odczytać ponownie tego rekordu: zapytanie warstwy nie wskazuje klucza tabeli albo "
                      "rekordu już nie ma. Odczytaj ponownie całą warstwę.");
            return;
        }
        const int32_t uid = UIDRekordu(rekord);
        for (int i = 0; i < GetPola()->Count(); ++i) {
            TPoleZrodlaDanychCollectionItem* pole = GetPola()->PobierzPole(i);
            if (Wyznaczane(pole))
                continue;
            // A field of a joined table belongs to the record as much as
            // its own columns: its write table may hold another user's
            // value too. Its key comes from the row just read.
            if (pole->GetZapisDefiniowany()) {
                if (pole->GetZapisywalne())
                    OdczytajPonowniePrzezDefinicje(rekord, *pole);
                continue;
            }
            const int kolumna = zapytanieGlowne_->FieldIndex(pole->GetNazwa());
            if (kolumna >= 0) {
                pole->ZapiszWartoscWObiekcie(uid, zapytanieGlowne_->Value(kolumna), false);
                skutekOdmowy_.OdczytanePonownie.push_back(pole->GetNazwa());
            }
        }
    } catch (const std::exception& e) {
        PokazBlad("Nie można odczytać ponownie rekordu:\r" + OpisBleduBazy(e));
    }
}

bool TBazaDanych::RozpocznijZapis()
{
    if (Polaczenie && Polaczenie->InTransaction())
        return false;
    RozpocznijTransakcje();
    return Polaczenie && Polaczenie->InTransaction();
}

void TBazaDanych::CofnijNieudanyZapis(bool rozpoczety)
{
    if (!rozpoczety || !Polaczenie)
        return;
    try {
        Polaczenie->Rollback();
    } catch (const std::exception& e) {
        ZapiszWLogu(std::string("Nie można wycofać nieudanego zapisu: ") + e.what());
    }
}

bool TBazaDanych::ZapiszWierszGlowny(bool nowy, int32_t rekord)
{
    AnulujPrzyBledzie anuluj(*zapytanieGlowne_);
    bool rozpoczety = false;
    try {
        rozpoczety = RozpocznijZapis();
        if (nowy)
            zapytanieGlowne_->Append();
        else
            zapytanieGlowne_->Edit();
        UstawWartosciRekordu();
        zapytanieGlowne_->Post();
        return true;
    } catch (const std::exception& e) {
        zapytanieGlowne_->Cancel();
        CofnijNieudanyZapis(rozpoczety);
        PokazBladZapisu(e, kBladZmiany, [this, rekord] { OdswiezRekord(rekord); });
        return false;
    }
}

bool TBazaDanych::WstawRekord(int32_t rekord)
{
    TOperacjaNaBazie operacja;
    if (rekord == -1)
        return false;
    // A row that was not inserted has no rows in the write tables either.
    // A record whose row went in while a write table refused its value is
    // not inserted twice when tried again: its row is changed, and each
    // write table gets the row it still lacks.
    const bool ponowienie = rekord <= zapytanieGlowne_->RecordCount();
    if (ponowienie ? !zapytanieGlowne_->MoveTo(rekord) || !ZapiszWierszGlowny(false, rekord)
                   : !ZapiszWierszGlowny(true, rekord))
        return false;
    return ZapiszPolaDefiniowane(rekord, ponowienie ? kWstawBrakujacy : 1);
}

bool TBazaDanych::ZmienRekord(int32_t rekord)
{
    TOperacjaNaBazie operacja;
    if (rekord == -1 || !zapytanieGlowne_->MoveTo(rekord))
        return false;
    // A refused change reaches no table: the caller puts the object back
    // and the row must not hold half of the change.
    if (!ZapiszWierszGlowny(false, rekord))
        return false;
    if (ZapiszPolaDefiniowane(rekord, 0))
        return true;
    skutekOdmowy_.CzescZapisana = true;
    return false;
}

bool TBazaDanych::UsunRekord(int32_t rekord)
{
    TOperacjaNaBazie operacja;
    if (rekord == -1)
        return false;
    bool rozpoczety = false;
    try {
        rozpoczety = RozpocznijZapis();
        ZapiszPolaDefiniowane(rekord, 2);
        if (zapytanieGlowne_->MoveTo(rekord))
            zapytanieGlowne_->Delete();
        if (UIDRekordu(rekord) != -1)
            UsunWierszRekordu(rekord);
        LiczbaRekordow = zapytanieGlowne_->RecordCount();
        return true;
    } catch (const std::exception& e) {
        CofnijNieudanyZapis(rozpoczety);
        PokazBladZapisu(e, kBladZmiany, [this, rekord] { OdswiezRekord(rekord); });
        return false;
    }
}

bool TBazaDanych::ZapiszWartosc(const std::string& pole, int32_t rekord, const Variant& wartosc)
{
    TOperacjaNaBazie operacja;
    zapisOdmowiony_ = false;
    TPoleZrodlaDanychCollectionItem* item = GetPola()->ZnajdzPole(pole);
    if (!item)
        return false;
    // A derived field that is not written back is computed on the layer
    // only; an ordinary field that cannot be written is refused aloud.
    const bool zwykle = !Wyznaczane(item) && !item->GetZapisDefiniowany();
    if (!item->GetZapisywalne()) {
        if (zwykle) {
            zapisOdmowiony_ = true;
            // A field is read-only for all its layer when the table to
            // write to cannot be told: the user learns why.
            const auto niepewna = zapytanieGlowne_->TableDoubt();
            PokazBlad("Pole \"" + Widoczny(item->GetNazwa()) +
                      "\" jest tylko do odczytu. Zmiana nie może zostać zapisana w źródle danych." +
                      (niepewna ? "\r" + OpisBleduBazy(*niepewna) : std::string()));
        }
        return false;
    }
    if (zwykle && !KolumnaZapisywalna(*item)) {
        zapisOdmowiony_ = true;
        return false;
    }
    // NaN typed as a word is the number NaN: the column keeps it where it
    // can (PostgreSQL), and the write says why not where it cannot.
    Variant v = wartosc;
    if (double d = 0; (item->GetTypGIS() == gisFieldTypeFloat || item->GetTypGIS() == gisFieldTypeNumber) &&
                      v.IsString() && GisTryNonFiniteWord(v.StringRef(), d))
        v = Variant(d);
    AnulujPrzyBledzie anuluj(*zapytanieGlowne_);
    bool rozpoczety = false;
    try {
        rozpoczety = RozpocznijZapis();
        if (item->GetZapisDefiniowany()) {
            const bool zapisane = ZapiszPrzezDefinicje(pole, rekord, v, 0, &zapisOdmowiony_);
            if (!zapisane)
                CofnijNieudanyZapis(rozpoczety);
            return zapisane;
        }
        if (rekord == -1 || !zapytanieGlowne_->MoveTo(rekord)) {
            CofnijNieudanyZapis(rozpoczety);
            return false;
        }
        zapytanieGlowne_->Edit();
        const int kolumna = zapytanieGlowne_->FieldIndex(item->GetNazwa());
        const Variant zapisywana = WartoscDoKolumny(*item, *zapytanieGlowne_, kolumna, v);
        if (kolumna >= 0)
            zapytanieGlowne_->SetValue(kolumna, zapisywana);
        // On the shape also when the write fails: the layer keeps its edit.
        item->ZapiszWartoscWObiekcie(UIDRekordu(rekord), zapisywana);
        zapytanieGlowne_->Post();
        return true;
    } catch (const std::exception& e) {
        zapisOdmowiony_ = true;
        zapytanieGlowne_->Cancel();
        CofnijNieudanyZapis(rozpoczety);
        PokazBladZapisu(e, kBladZmiany, [this, rekord] { OdswiezRekord(rekord); });
        return false;
    }
}

void TBazaDanych::RozpocznijPolecenieZapisu()
{
    polecenieWTransakcji_ = Polaczenie && Polaczenie->InTransaction();
    punktPolecenia_ = false;
    if (!polecenieWTransakcji_ || Polaczenie->TransactionLost())
        return;
    // Amid earlier unsaved edits the command's own writes are what a
    // refusal takes back, and only they.
    const OdbcDbms rodzaj = Polaczenie->Dialect().Kind();
    if (JestAccess() || (rodzaj != OdbcDbms::PostgreSQL && rodzaj != OdbcDbms::SQLite))
        return;
    try {
        Polaczenie->Execute("SAVEPOINT gevra_polecenie");
        punktPolecenia_ = true;
    } catch (const std::exception& e) {
        ZapiszWLogu(std::string("Nie można oznaczyć początku polecenia zapisu: ") + e.what());
    }
}

void TBazaDanych::ZakonczPolecenieZapisu(bool odmowa)
{
    const bool punkt = std::exchange(punktPolecenia_, false);
    if (!Polaczenie || !Polaczenie->InTransaction() || Polaczenie->TransactionLost())
        return;
    if (punkt) {
        if (odmowa)
            Polaczenie->Execute("ROLLBACK TO SAVEPOINT gevra_polecenie");
        Polaczenie->Execute("RELEASE SAVEPOINT gevra_polecenie");
    } else if (odmowa && !polecenieWTransakcji_) {
        // The command began the transaction: all it holds is the command's.
        Polaczenie->Rollback();
    }
}

bool TBazaDanych::ZapiszPolaDefiniowane(int32_t rekord, uint8_t rodzaj)
{
    if (rekord == -1)
        return true;
    zapytanieGlowne_->MoveTo(rekord);
    bool odrzucone = false;
    for (int i = 0; i < GetPola()->Count(); ++i) {
        const TPoleZrodlaDanychCollectionItem* pole = GetPola()->PobierzPole(i);
        if (!pole->GetZapisywalne() || !pole->GetZapisDefiniowany())
            continue;
        const std::string nazwa = pole->GetNazwa();
        Variant wartosc;
        PobierzWartosc(nazwa, rekord, wartosc);
        ZapiszPrzezDefinicje(nazwa, rekord, wartosc, rodzaj, &odrzucone);
    }
    return !odrzucone;
}

void TBazaDanych::KluczRekordu(const TPoleDefinicjaZapisu& definicja, int32_t rekord, std::vector<std::string>& kolumny,
                               std::vector<Variant>& wartosci)
{
    const TWarunekLaczacyPoleDefinicjaZapisuCollection* warunki = definicja.GetWarunkiLaczace();
    for (int i = 0; i < warunki->Count(); ++i) {
        const auto* warunek = warunki->PobierzWarunek(i);
        kolumny.push_back(warunek->PoleKluczTabela);
        Variant wartosc;
        PobierzWartosc(warunek->PoleKluczZrodloDanych, rekord, wartosc);
        wartosci.push_back(wartosc);
    }
}

bool TBazaDanych::ZapiszPrzezDefinicje(const std::string& pole, int32_t rekord, const Variant& wartosc, uint8_t rodzaj,
                                       bool* odrzucone)
{
    TPoleZrodlaDanychCollectionItem* item = rekord == -1 ? nullptr : GetPola()->ZnajdzPole(pole);
    if (!item)
        return false;
    zapytanieGlowne_->MoveTo(rekord);
    OdbcRowSet* q = ZapytaniePola(item->GetNazwa());
    const TPoleDefinicjaZapisu* definicja = item->GetDefinicjaZapisu();
    if (!item->GetZapisywalne() || !item->GetZapisDefiniowany() || !q || !definicja)
        return false;
    if ((rodzaj == 1 || rodzaj == 2 || rodzaj == kWstawBrakujacy) && CzyTabelaZapytania(q->Sql())) {
        // The main query's own insert or delete has done the work; the
        // write query reads the table anew when it is next used.
        q->Close();
        return false;
    }
    AnulujPrzyBledzie anuluj(*q);
    try {
        if (!q->Active())
            q->Open();
        std::vector<std::string> kolumny;
        std::vector<Variant> wartosci;
        KluczRekordu(*definicja, rekord, kolumny, wartosci);
        std::vector<int> indeksy;
        bool znaleziony = true;
        for (const auto& kolumna : kolumny) {
            indeksy.push_back(q->FieldIndex(kolumna));
            znaleziony = znaleziony && indeksy.back() >= 0;
        }
        znaleziony = znaleziony && q->Locate(indeksy, wartosci) > 0;
        const bool wstaw = rodzaj == 1 || (rodzaj == kWstawBrakujacy && !znaleziony);
        if (!znaleziony && !wstaw)
            return false;
        if (rodzaj == 2) {
            q->Delete();
            return true;
        }
        if (wstaw) {
            q->Append();
            for (size_t k = 0; k < indeksy.size(); ++k)
                if (indeksy[k] >= 0)
                    q->SetValue(indeksy[k], wartosci[k]);
        } else {
            q->Edit();
        }
        // A column the write table lacks takes no value: saying so now
        // beats a success that the next read takes back.
        const int kolumna = q->FieldIndex(definicja->NazwaKolumnyTabeli);
        if (kolumna < 0 || !q->Writable(kolumna))
            throw EKomunikatProgramu("Tabela \"" + definicja->NazwaTabeli + "\" nie ma kolumny \"" +
                                         definicja->NazwaKolumnyTabeli + "\".",
                                     "42S22");
        const Variant zapisywana = WartoscDoKolumny(*item, *q, kolumna, wartosc);
        q->SetValue(kolumna, zapisywana);
        item->ZapiszWartoscWObiekcie(UIDRekordu(rekord), zapisywana);
        q->Post();
        return true;
    } catch (const std::exception& e) {
        q->Cancel();
        if (odrzucone)
            *odrzucone = true;
        PokazBladZapisu(e,
                        "Próba wprowadzenia zmian w polu \"" + item->GetNazwa() +
                            "\" zakończyła się niepowodzeniem. Wystąpił następujący błąd:\r",
                        [this, rekord, nazwa = item->GetNazwa()] {
                            if (TPoleZrodlaDanychCollectionItem* f = GetPola()->ZnajdzPole(nazwa))
                                OdczytajPonowniePrzezDefinicje(rekord, *f);
                        });
        return false;
    }
}

void TBazaDanych::OdczytajPonowniePrzezDefinicje(int32_t rekord, TPoleZrodlaDanychCollectionItem& pole)
{
    // The write query holds the table as it was first read.
    if (OdbcRowSet* q = ZapytaniePola(pole.GetNazwa()))
        q->Close();
    Variant swieza;
    CzytajPrzezDefinicje(rekord, pole.GetNazwa(), swieza);
    pole.ZapiszWartoscWObiekcie(UIDRekordu(rekord), swieza, false);
    skutekOdmowy_.OdczytanePonownie.push_back(pole.GetNazwa());
}

void TBazaDanych::CzytajPrzezDefinicje(int32_t rekord, const std::string& pole, Variant& wartosc)
{
    wartosc = Variant::Null();
    const TPoleZrodlaDanychCollectionItem* item = rekord == -1 ? nullptr : GetPola()->ZnajdzPole(pole);
    if (!item || !item->GetZapisywalne() || !item->GetZapisDefiniowany() || !item->GetDefinicjaZapisu())
        return;
    OdbcRowSet* q = ZapytaniePola(item->GetNazwa());
    if (!q)
        return;
    if (!q->Active())
        q->Open();
    std::vector<std::string> kolumny;
    std::vector<Variant> wartosci;
    KluczRekordu(*item->GetDefinicjaZapisu(), rekord, kolumny, wartosci);
    std::vector<int> indeksy;
    for (const auto& kolumna : kolumny) {
        indeksy.push_back(q->FieldIndex(kolumna));
        if (indeksy.back() < 0)
            return;
    }
    if (q->Locate(indeksy, wartosci) > 0)
        wartosc = q->Value(q->FieldIndex(item->GetDefinicjaZapisu()->NazwaKolumnyTabeli));
}

bool TBazaDanych::CzyTabelaZapytania(const std::string& zapytaniePola) const
{
    std::vector<std::string> tabelePola, tabeleGlowne;
    std::string glowne = zapytanieGlowne_->Sql();
    if (glowne.empty()) {
        try {
            glowne = ZapytanieZParametrami();
        } catch (const std::exception& e) {
            ZapiszWLogu(e.what());
            return false;
        }
    }
    if (!SqlTablesOf(zapytaniePola, tabelePola)) {
        ZapiszWLogu("Nie można odczytać zapytania zapisu \"" + zapytaniePola +
                    "\": pole zostanie zapisane przez swoją definicję.");
        return false;
    }
    if (!SqlTablesOf(glowne, tabeleGlowne)) {
        ZapiszWLogu("Nie można odczytać zapytania warstwy \"" + glowne +
                    "\": pola definiowane zostaną zapisane przez swoje definicje.");
        return false;
    }
    if (tabelePola.empty()) {
        ZapiszWLogu("Zapytanie zapisu \"" + zapytaniePola + "\" nie wskazuje tabeli.");
        return false;
    }
    return std::any_of(tabeleGlowne.begin(), tabeleGlowne.end(),
                       [&](const std::string& t) { return SqlSameTable(t, tabelePola.front()); });
}

void TBazaDanych::PrzygotujZapytaniePola(const std::string& pole)
{
    const TPoleZrodlaDanychCollectionItem* item = GetPola()->ZnajdzPole(pole);
    if (!item || !item->GetZapisywalne() || !item->GetZapisDefiniowany() || !item->GetDefinicjaZapisu())
        return;
    const std::string sql = ZapytanieZapisu(*item->GetDefinicjaZapisu());
    if (OdbcRowSet* q = ZapytaniePola(item->GetNazwa())) {
        q->Close();
        q->SetSql(sql);
        return;
    }
    auto query = std::make_unique<OdbcRowSet>(Polaczenie.get());
    query->SetSql(sql);
    UstawZapytaniePola(item->GetNazwa(), std::move(query));
}

bool TBazaDanych::UsunKolumne(const std::string& pole)
{
    const TPoleZrodlaDanychCollectionItem* item = GetPola()->ZnajdzPole(pole);
    if (!item || !item->GetZapisywalne())
        return false;
    if (Polaczenie && Polaczenie->InTransaction()) {
        if (!ZadajPytanieZTytulem("Nie można usunąć pola ponieważ nie zostały zapisane zmiany dla warstwy\rCzy "
                                  "chcesz zapisać zmiany dla warstwy ?",
                                  "Pytanie ?")) {
            PokazBlad("Proces nie może być kontynuowany dopóki nie zostanie zapisana warstwa");
            return false;
        }
        if (!ZapiszTrwaleZmiany(false))
            return false;
    }
    const TPoleDefinicjaZapisu* definicja = item->GetDefinicjaZapisu();
    TZmianaKursora kursor;
    try {
        if (!Polaczenie || !definicja)
            throw EKomunikatProgramu("Brak połączenia z bazą danych.", "08003");
        Polaczenie->Execute(definicja->UtworzPolecenieUsuniecia());
        return true;
    } catch (const std::exception& e) {
        PokazBlad("Próba usunięcia kolumny \"" + (definicja ? definicja->NazwaKolumnyTabeli : std::string()) +
                  "\" z tabeli \"" + (definicja ? definicja->NazwaTabeli : std::string()) +
                  "\" zakończyła się niepowodzeniem. Wystąpił następujący błąd\r" + OpisBleduBazy(e));
        return false;
    }
}

// ------------------------------------------------------------------ kinds

TODBCBazaDanych::TODBCBazaDanych(TWarstwaAbstrakcyjna* warstwa) : TBazaDanych(warstwa)
{
    SetTypPolaczeniaDoBazy(tpODBC);
}

std::string TODBCBazaDanych::PobierzCiagPolaczenia() const
{
    return "Provider=MSDASQL.1;" + OdbcAttribute("Password", Odszyfruj(Haslo)) + "Persist Security Info=True;" +
           OdbcAttribute("User ID", Odszyfruj(Login)) + "Data Source=" + OdbcQuoteValue(ODBC);
}

std::string TODBCBazaDanych::Zaszyfruj(const std::string& jawne) const
{
    // Enciphered once for as long as the text holds the same password: the
    // report's digest is taken from what it would store.
    if (const auto it = zaszyfrowane_.find(jawne); it != zaszyfrowane_.end())
        return it->second;
    std::string wynik;
    if (!KodujTekst(jawne, wynik))
        wynik.clear();
    if (!wynik.empty())
        zaszyfrowane_[jawne] = wynik;
    return wynik;
}

bool TODBCBazaDanych::HaslaZTekstu(std::string& odbc, std::string& haslo) const
{
    if (!GetTransakcjeLibrary())
        return false;
    haslo = Haslo;
    bool przeniesione = false, nieZaszyfrowane = false;
    odbc = OdbcReplacePasswords(
        ODBC, [&](std::string_view klucz, const std::string& jawne) -> std::optional<std::string> {
            if (jawne.starts_with(kZaszyfrowaneWTekscie))
                return std::nullopt;
            const std::string szyfr = Zaszyfruj(jawne);
            if (szyfr.empty()) {
                nieZaszyfrowane = true;
                return std::nullopt;
            }
            przeniesione = true;
            if (haslo.empty()) {
                haslo = szyfr;
                return std::string();
            }
            return OdbcAttribute(klucz, std::string(kZaszyfrowaneWTekscie) + szyfr);
        });
    return przeniesione && !nieZaszyfrowane;
}

std::string TODBCBazaDanych::OdbcDoZapisu() const
{
    std::string odbc, haslo;
    return HaslaZTekstu(odbc, haslo) ? odbc : ODBC;
}

std::string TODBCBazaDanych::HasloDoZapisu() const
{
    std::string odbc, haslo;
    return HaslaZTekstu(odbc, haslo) ? haslo : Haslo;
}

std::string TODBCBazaDanych::CiagPolaczeniaODBC() const
{
    std::string text = ODBC.find('=') != std::string::npos
                           ? OdbcReplacePasswords(ODBC,
                                                  [this](std::string_view klucz,
                                                         const std::string& wartosc) -> std::optional<std::string> {
                                                      if (!wartosc.starts_with(kZaszyfrowaneWTekscie))
                                                          return std::nullopt;
                                                      return OdbcAttribute(
                                                          klucz, Odszyfruj(wartosc.substr(
                                                                     std::string_view(kZaszyfrowaneWTekscie).size())));
                                                  })
                           : OdbcAttribute("DSN", ODBC);
    const std::string login = Odszyfruj(Login);
    const std::string haslo = Odszyfruj(Haslo);
    // The source's own login takes the place of one the text gives, as the
    // later of two keys did before: a key given twice is refused.
    for (const char* klucz : {"UID", "User", "Username"})
        if (!login.empty())
            text = OdbcWithoutAttribute(text, klucz, nullptr);
    for (const char* klucz : {"PWD", "Password"})
        if (!haslo.empty())
            text = OdbcWithoutAttribute(text, klucz, nullptr);
    if (!text.empty() && text.back() != ';')
        text += ';';
    if (!login.empty())
        text += OdbcAttribute("UID", login);
    if (!haslo.empty())
        text += OdbcAttribute("PWD", haslo);
    return text;
}

TMSSQLBazaDanych::TMSSQLBazaDanych(TWarstwaAbstrakcyjna* warstwa) : TBazaDanych(warstwa)
{
    SetTypPolaczeniaDoBazy(tpMSSQL);
}

std::unique_ptr<MSSQLServers::TMSSQLServer> TMSSQLBazaDanych::OpisSerwera() const
{
    auto server = std::make_unique<MSSQLServers::TMSSQLServer>();
    server->Nazwa = Serwer;
    server->Autoryzacja = Autoryzacja;
    server->Login = Odszyfruj(Login);
    server->Haslo = Odszyfruj(Haslo);
    return server;
}

std::string TMSSQLBazaDanych::PobierzCiagPolaczenia() const
{
    std::string text = OpisSerwera()->CiagPolaczeniaSerwera();
    if (!BazaDanych.empty())
        text += OdbcAttribute("Initial Catalog", BazaDanych);
    return text;
}

std::string TMSSQLBazaDanych::CiagPolaczeniaODBC() const
{
    std::string text = OpisSerwera()->CiagPolaczeniaODBC();
    if (!BazaDanych.empty())
        text += OdbcAttribute("Database", BazaDanych);
    return text;
}

TAccessBazaDanych::TAccessBazaDanych(TWarstwaAbstrakcyjna* warstwa) : TBazaDanych(warstwa)
{
    SetTypPolaczeniaDoBazy(tpAccess);
}

std::string TAccessBazaDanych::PobierzCiagPolaczenia() const
{
    const std::string path = PobierzSciezkeBezwzgledna();
    const std::string login = Odszyfruj(Login);
    const std::string haslo = Odszyfruj(Haslo);
    // Only the exact lower-case extension chose the newer provider.
    if (path.size() >= 6 && path.compare(path.size() - 6, 6, ".accdb") == 0)
        return "Provider=Microsoft.ACE.OLEDB.12.0;" + OdbcAttribute("User ID", login) +
               OdbcAttribute("Data Source", path) +
               "Mode=Share Deny None;Extended Properties=\"\";Jet OLEDB:System database=\"\";Jet OLEDB:Registry "
               "Path=\"\";" +
               OdbcAttribute("Jet OLEDB:Database Password", "\"" + haslo + "\"") +
               "Jet OLEDB:Engine Type=6;Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk "
               "Ops=2;Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";Jet OLEDB:Create "
               "System Database=False;Jet OLEDB:Encrypt Database=False;Jet OLEDB:Don't Copy Locale on "
               "Compact=False;Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False;Jet "
               "OLEDB:Support Complex Data=False";
    return "Provider=Microsoft.Jet.OLEDB.4.0;" + OdbcAttribute("Password", haslo) + OdbcAttribute("User ID", login) +
           OdbcAttribute("Data Source", path) + "Persist Security Info=True";
}

std::string TAccessBazaDanych::CiagPolaczeniaODBC() const
{
    return "Driver=MDBTools;" + OdbcAttribute("DBQ", PobierzSciezkeBezwzgledna());
}

bool TAccessBazaDanych::ZapiszTrwaleZmiany(bool pytaj)
{
    if (!TBazaDanych::ZapiszTrwaleZmiany(pytaj))
        return false;
    ZamknijZapytaniaPol();
    return true;
}
