/*
 * Builds and runs the small SQL statements and catalog lookups that go with layer tables and their
 * columns. Names take one of two routes: into statement text, where a part that is neither plain
 * nor already quoted gets quoted, or into catalog form, where quotes come off so that the name can
 * be compared with what the database lists. Statements go through a wrapper that ties the
 * hourglass and the statement to one scope. The lookups and the query test swallow database errors
 * and give an empty or false answer, while adding a column shows the reason to the user.
 */
#include "model/sources/database_routines.h"

#include "kernel/field_names.h"
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_statement.h"
#include "kernel/odbc/sql_tables.h"
#include "model/sources/data_source.h"
#include "model/sources/database_refusals.h"
#include "model/sources/field_write_definition.h"
#include "model/base/ui_services.h"
#include "platform/text.h"

#include <cctype>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sql.h>
#include <sqlext.h>

namespace {

// Picks the quoting form handed to CytujNazwe: square brackets for SQL Server and Access, its
// other form for the remaining databases.
bool Brackets(const OdbcDialect& dialekt)
{
    return dialekt.Kind() == OdbcDbms::SQLServer || dialekt.Kind() == OdbcDbms::Access;
}

// Letters, digits and '_'; bytes of letters beyond ASCII count as letters,
// as the databases read them, and can never be a quote or a ';'.
bool ZnakNazwy(char c)
{
    // Plain char may be signed, and then a byte such as 0xC5 would be negative and fail the test
    // for 0x80 and above.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80;
}

// An empty name is not plain, so CzescNazwy sends it to be quoted instead of leaving a gap in the
// statement.
bool ZwyklaNazwa(std::string_view nazwa)
{
    if (nazwa.empty())
        return false;
    for (char c : nazwa)
        if (!ZnakNazwy(c))
            return false;
    return true;
}

std::string CzescNazwy(std::string_view czesc, const OdbcDialect& dialekt)
{
    // An already quoted part must pass untouched: quoting it again would make its quotes part of
    // the name.
    if (NazwaJuzCytowana(czesc) || ZwyklaNazwa(czesc))
        return std::string(czesc);
    return CytujNazwe(czesc, Brackets(dialekt));
}

// The name without its quotes, inner doubled quotes made single; a plain
// name as the database keeps it (PostgreSQL folds it to lower case).
std::string NazwaWBazie(std::string_view nazwa, const OdbcDialect& dialekt)
{
    if (NazwaJuzCytowana(nazwa)) {
        // The last character is the closing quote, ']' for a bracketed name, and it is the one
        // that stands doubled inside: "a""b" in double quotes comes out as a"b.
        const char close = nazwa.back();
        std::string out;
        const std::string_view inner = nazwa.substr(1, nazwa.size() - 2);
        for (size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            // Skips the second of the doubled pair, the first having just been copied.
            if (inner[i] == close)
                ++i;
        }
        return out;
    }
    // Only an unquoted plain name is folded: Działka typed without quotes is looked up with its
    // ASCII letters in lower case, while the same name in quotes keeps its capitals.
    if (dialekt.Kind() == OdbcDbms::PostgreSQL && ZwyklaNazwa(nazwa))
        return AsciiLower(nazwa);
    return std::string(nazwa);
}

// A table name as the catalog knows it: each dotted part as the database
// keeps it, quoted again only where a dot inside it would split it.
std::string NazwaTabeliWKatalogu(std::string_view tabela, const OdbcDialect& dialekt)
{
    std::string out;
    const auto czesc = [&](std::string_view nazwa) {
        const std::string wBazie = NazwaWBazie(nazwa, dialekt);
        // [a.b].c becomes "a.b".c, so the dot inside the first part is not taken for a separator,
        // and parts without a dot go bare.
        out += wBazie.find('.') == std::string::npos ? wBazie : "\"" + wBazie + "\"";
    };
    char closing = 0;
    size_t start = 0;
    for (size_t i = 0; i < tabela.size(); ++i) {
        const char c = tabela[i];
        // Within quotes only the closing character matters, so dots there do not split. A doubled
        // double quote closes and reopens at once, which leaves the scan inside the name.
        if (closing)
            closing = c == closing ? 0 : closing;
        else if (c == '"' || c == '[')
            closing = c == '[' ? ']' : '"';
        else if (c == '.') {
            czesc(tabela.substr(start, i - start));
            out += '.';
            start = i + 1;
        }
    }
    // The last part has no dot after it, so it is handled after the loop; a name without dots is
    // handled here whole.
    czesc(tabela.substr(start));
    return out;
}

// A type name of one or more words, with at most one parenthesised list of
// numbers after it: "VarChar", "double precision", "Numeric(10, 2)".
bool TekstTypu(std::string_view typ)
{
    // One index moves through the text and the small lambdas advance it; word and number report
    // whether they consumed anything. For "Numeric(10, 2)" the word loop stops at the bracket, the
    // list loop takes 10, the comma and 2, and the index ends at 14, the length of the text.
    size_t i = 0;
    const auto blanks = [&] {
        while (i < typ.size() && (typ[i] == ' ' || typ[i] == '\t'))
            ++i;
    };
    const auto word = [&] {
        const size_t start = i;
        if (i < typ.size() && (std::isalpha(static_cast<unsigned char>(typ[i])) || typ[i] == '_'))
            while (i < typ.size() && (std::isalnum(static_cast<unsigned char>(typ[i])) || typ[i] == '_'))
                ++i;
        return i > start;
    };
    const auto number = [&] {
        const size_t start = i;
        while (i < typ.size() && typ[i] >= '0' && typ[i] <= '9')
            ++i;
        return i > start;
    };
    blanks();
    if (!word())
        return false;
    for (;;) {
        blanks();
        const size_t before = i;
        if (!word()) {
            i = before;
            break;
        }
    }
    if (i < typ.size() && typ[i] == '(') {
        ++i;
        for (;;) {
            blanks();
            // A number is required after the opening bracket and after each comma, so "Numeric()"
            // and "Numeric(10,)" are refused.
            if (!number())
                return false;
            blanks();
            if (i >= typ.size() || typ[i] != ',')
                break;
            ++i;
        }
        if (i >= typ.size() || typ[i] != ')')
            return false;
        ++i;
        blanks();
    }
    // Anything left over refuses the text: "int; x" stops at the semicolon, at index 3 of 6.
    return i == typ.size();
}

// A statement of its own on the connection: no time limit, the hourglass
// meanwhile, freed on every way out.
class TZapytanieRoutine {
public:
    explicit TZapytanieRoutine(OdbcConnection& polaczenie) : statement_(polaczenie)
    {
        // Zero is ODBC's value for no query timeout; it is set on this statement alone.
        SQLSetStmtAttr(statement_.Handle(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(0)), 0);
        statement_.CloseCursor();
    }
    OdbcStatement& operator*() { return statement_; }
    OdbcStatement* operator->() { return &statement_; }

private:
    // Declared before the statement, so it is built first and destroyed last: the hourglass covers
    // both the creation and the release of the statement.
    TZmianaKursora kursor_;
    OdbcStatement statement_;
};

// The columns of the table's first row: the statement reads one row at
// most, whatever the table's size.
std::vector<OdbcColumn> KolumnyTabeli(const std::string& tabela, OdbcConnection& polaczenie)
{
    const OdbcDialect& dialekt = polaczenie.Dialect();
    TZapytanieRoutine zapytanie(polaczenie);
    // SelectTop takes the text that follows SELECT and adds the row limit in the dialect's own
    // form. The column descriptions come with the result even when the table has no rows.
    zapytanie->ExecuteDirect(dialekt.SelectTop("* FROM " + NazwaTabeliSQL(tabela, dialekt), 1));
    return zapytanie->Columns();
}

} // namespace

// Splits at dots outside quotes, as NazwaTabeliWKatalogu does, but keeps quotes and adds missing
// ones, because the result goes into a statement. On SQL Server dbo.Moja tabela becomes dbo.[Moja
// tabela].
std::string NazwaTabeliSQL(std::string_view tabela, const OdbcDialect& dialekt)
{
    std::string out;
    char closing = 0;
    size_t start = 0;
    for (size_t i = 0; i < tabela.size(); ++i) {
        const char c = tabela[i];
        if (closing)
            closing = c == closing ? 0 : closing;
        else if (c == '"' || c == '[')
            closing = c == '[' ? ']' : '"';
        else if (c == '.') {
            out += CzescNazwy(tabela.substr(start, i - start), dialekt) + ".";
            start = i + 1;
        }
    }
    return out + CzescNazwy(tabela.substr(start), dialekt);
}

std::string NazwaKolumnySQL(std::string_view kolumna, const OdbcDialect& dialekt, bool access)
{
    if (NazwaJuzCytowana(kolumna))
        return std::string(kolumna);
    // The flag decides here, not the dialect, and even a plain identifier gets brackets.
    if (access)
        return CytujNazwe(kolumna, true);
    return CzescNazwy(kolumna, dialekt);
}

bool NazwaPolaUnikalna(const std::string& nazwa, const TZrodloDanych* zrodlo)
{
    if (!zrodlo)
        return true;
    // Only the name asked about is trimmed: " Pow " clashes with a stored "Pow", while "pow" does
    // not.
    const std::string szukana = Trim(nazwa);
    const TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
    for (int i = 0; i < pola->Count(); ++i)
        if (pola->PobierzPole(i)->GetNazwa() == szukana)
            return false;
    return true;
}

// Both names are first turned into catalog form, since the catalog lists names without quotes. An
// error ends in false as well, so false does not prove that the column is missing.
bool KolumnaIstnieje(const std::string& kolumna, const std::string& tabela, OdbcConnection* polaczenie)
{
    if (tabela.empty() || kolumna.empty() || !polaczenie)
        return false;
    try {
        // The catalog, not a statement over the table: no text typed by a
        // user ever runs, and no row is read.
        TZmianaKursora kursor;
        const OdbcDialect& dialekt = polaczenie->Dialect();
        const std::string szukana = NazwaWBazie(kolumna, dialekt);
        for (const std::string& nazwa : polaczenie->TableColumns(NazwaTabeliWKatalogu(tabela, dialekt)))
            if (nazwa == szukana)
                return true;
    } catch (const std::exception&) {
    }
    return false;
}

// Unlike KolumnaIstnieje, compares by the looser field-name rule, so columns differing only in
// letter case count as one. Two matches are enough for a conflict; with more, the first two in
// catalog order are returned.
std::optional<std::pair<std::string, std::string>> KolumnyJakJedna(const std::string& kolumna,
                                                                    const std::string& tabela,
                                                                    OdbcConnection* polaczenie)
{
    if (tabela.empty() || kolumna.empty() || !polaczenie)
        return std::nullopt;
    try {
        TZmianaKursora kursor;
        const OdbcDialect& dialekt = polaczenie->Dialect();
        const std::string szukana = NazwaWBazie(kolumna, dialekt);
        std::vector<std::string> jakJedna;
        for (const std::string& nazwa : polaczenie->TableColumns(NazwaTabeliWKatalogu(tabela, dialekt)))
            if (GisSameFieldName(nazwa, szukana))
                jakJedna.push_back(nazwa);
        if (jakJedna.size() >= 2)
            return std::pair{jakJedna[0], jakJedna[1]};
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Puts the names in as given, so callers make them displayable first. The text ends with a full
// stop, and callers append their own next sentence.
std::string OpisKolumnJakJednej(const std::string& a, const std::string& b, const std::string& gdzie)
{
    return "Kolumny \"" + a + "\" i \"" + b + "\" " + gdzie +
           " mają nazwy różniące się tylko wielkością liter lub odstępami na początku albo na końcu, więc pola "
           "warstwy nie rozróżniają ich.";
}

// Unlike the catalog lookups, this runs a real one-row SELECT, and the first column is the first
// that the asterisk yields.
std::string PierwszaKolumnaTabeli(const std::string& tabela, OdbcConnection* polaczenie)
{
    if (tabela.empty() || !polaczenie)
        return {};
    try {
        const std::vector<OdbcColumn> kolumny = KolumnyTabeli(tabela, *polaczenie);
        if (!kolumny.empty())
            return kolumny.front().Name;
    } catch (const std::exception&) {
    }
    return {};
}

std::string NazwaTabeliZZapytania(std::string_view sql)
{
    std::vector<std::string> tabele;
    std::vector<std::string> teksty;
    // The second list holds the table names as written in the query, and that form is returned.
    // The emptiness test also protects the call to front().
    if (!SqlTablesOf(sql, tabele, &teksty) || teksty.empty())
        return {};
    return teksty.front();
}

// Only builds the text and touches no connection. For a text field with type VarChar, size 50 and
// no nulls, a plain name Opis and a plain table t, it gives ALTER TABLE t ADD Opis VarChar(50) NOT
// NULL DEFAULT ' '.
std::string PolecenieDodaniaKolumny(const TNowaKolumna& kolumna, const std::string& tabela, TGIS_FieldType typ,
                                    bool access, const OdbcDialect& dialekt)
{
    // The type goes into the statement unquoted, so it has to pass this check before any text is
    // built.
    if (!TekstTypu(kolumna.Typ))
        return {};
    std::string sql = "ALTER TABLE " + NazwaTabeliSQL(tabela, dialekt) + " ADD " +
                      NazwaKolumnySQL(kolumna.Nazwa, dialekt, access) + " " + Trim(kolumna.Typ);
    std::string domyslna;
    // The field type, not the type text, decides whether a size is appended and which default is
    // prepared.
    switch (typ) {
    case gisFieldTypeString:
        sql += "(" + std::to_string(kolumna.Wielkosc) + ")";
        domyslna = " DEFAULT ' '";
        break;
    case gisFieldTypeFloat:
        sql += "(" + std::to_string(kolumna.Wielkosc) + "," + std::to_string(kolumna.Precyzja) + ")";
        domyslna = " DEFAULT 0";
        break;
    case gisFieldTypeNumber:
    case gisFieldTypeBoolean: domyslna = " DEFAULT 0"; break;
    case gisFieldTypeDate: domyslna = access ? " DEFAULT NOW()" : " DEFAULT " + dialekt.CurrentTimestamp(); break;
    }
    // The default is used only together with NOT NULL, because rows already in the table need some
    // value for the new column; a nullable column drops it.
    if (!kolumna.DopuszczaNull)
        sql += " NOT NULL" + domyslna;
    return sql;
}

bool DodajKolumne(const TNowaKolumna& kolumna, const std::string& tabela, OdbcConnection* polaczenie,
                  TGIS_FieldType typ, bool access)
{
    // Shows the message and returns false, so that a failing branch can report and leave in one
    // step.
    const auto blad = [&](const std::string& przyczyna) {
        PokazBlad("Próba dodania kolumny \"" + kolumna.Nazwa + "\" do tabeli \"" + tabela +
                  "\" zakończyła się niepowodzeniem. Wystąpił następujący błąd\r" + przyczyna);
        return false;
    };
    if (!polaczenie)
        return blad("Brak połączenia z bazą danych.");
    const std::string sql = PolecenieDodaniaKolumny(kolumna, tabela, typ, access, polaczenie->Dialect());
    // An empty text is the builder's sign that the type was refused; nothing has been sent to the
    // database by then.
    if (sql.empty())
        return blad("Nieprawidłowy typ kolumny: " + kolumna.Typ);
    try {
        TZapytanieRoutine polecenie(*polaczenie);
        polecenie->ExecuteDirect(sql);
        return true;
    } catch (const std::exception& e) {
        return blad(OpisBleduBazy(e));
    }
}

bool SprawdzZapytanie(const std::string& sql, OdbcConnection* polaczenie)
{
    if (sql.empty() || !polaczenie)
        return false;
    try {
        TZapytanieRoutine zapytanie(*polaczenie);
        // The text is executed as it stands, not merely prepared, but no row is fetched.
        // OdczytajPola passes the query from ZapytanieTestowe here to decide whether a write
        // definition can be used.
        zapytanie->ExecuteDirect(sql);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
