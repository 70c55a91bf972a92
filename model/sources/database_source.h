#pragma once
// Data sources whose records are the rows of an SQL query on a database:
// through an ODBC data source name, an Access file or a SQL Server. The
// query's rows are held whole in memory: row n, row n of the record table
// and the layer's shape of that row's uid belong together. Edits go back to
// the database inside a transaction that the user commits or discards
// later; a field with a write definition is written into a column of
// another table, its row found by key columns.
//
// Connections are shared between sources with the same connection text
// while none of them writes; the last source to let go of a connection
// closes it. Global parameters' values come from plug-ins and reach the
// database only as data: quoted for where their names stand in the query.
// The query itself is one statement: a report is opened with its reader's
// login, so a text with a second statement after the first is refused (as
// the database reads comments and quotes, on PostgreSQL by the server
// itself, on SQLite by SQLite's own parser, which also lets through only
// reading and the functions reading needs), and the query runs read-only;
// on PostgreSQL, over a login that could change the server outside the
// transaction (a superuser, a reader or writer of its files) it may only
// name a table alone.
//
// How long a source waits for its database is a setting (below, in
// seconds): for a login (15 by default), for a statement (no limit), for a
// row or table that another user has locked (10). Esc stops every wait: a
// login, the query, a write, the commit; a database that does not answer a
// few seconds after it is dropped as a lost connection.
#include "kernel/odbc/odbc_rowset.h"
#include "kernel/odbc/sql_lexer.h"
#include "model/sources/data_source.h"
#include "model/sources/database_link.h"
#include "model/sources/mssql_servers.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TPoleDefinicjaZapisu;

enum t_TypPolaczeniaDoBazyDanych : int { tpODBC, tpMSSQL, tpAccess };

// The settings of the waits, under the program's settings key.
inline constexpr const char* kUstawienieCzasLogowania = "\\BazyDanych\\CzasLogowania";
inline constexpr const char* kUstawienieCzasZapytania = "\\BazyDanych\\CzasZapytania";
inline constexpr const char* kUstawienieCzasBlokady = "\\BazyDanych\\CzasOczekiwaniaNaBlokade";
// In megabytes: what the edits of one save may add to an SQLite file.
inline constexpr const char* kUstawieniePrzyrostPliku = "\\BazyDanych\\PrzyrostPlikuSQLite";
// In megabytes: what the values of one query's result may hold when read.
inline constexpr const char* kUstawienieWynikZapytania = "\\BazyDanych\\WynikZapytania";
// The limits as the settings give them, the defaults where a setting is
// missing or not a number of seconds.
OdbcLimits LimityPolaczenia();

// The field type of a query column, as the original's data access layer
// gave it.
TFieldType TypPolaKolumny(const OdbcColumn& kolumna);

class TBazaDanych : public TZrodloDanych, public TZrodloBazyDanych {
    GEVRA_PERSISTENT(TBazaDanych)
public:
    explicit TBazaDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);
    ~TBazaDanych() override;

    // As the user wrote it, with the names of global parameters in it.
    std::string Zapytanie;
    t_TypPolaczeniaDoBazyDanych GetTypPolaczeniaDoBazy() const { return typPolaczenia_; }
    void SetTypPolaczeniaDoBazy(t_TypPolaczeniaDoBazyDanych typ) { typPolaczenia_ = typ; }

    // The connection, shared with other sources while it is not writing.
    std::shared_ptr<OdbcConnection> Polaczenie;
    OdbcRowSet& ZapytanieGlowne() { return *zapytanieGlowne_; }
    // The write query of a field (case ignored); none when there is none.
    OdbcRowSet* ZapytaniePola(const std::string& nazwa) const;

    // The connection text the settings make; equal texts share a
    // connection. Login and password are deciphered into it.
    std::string PobierzCiagPolaczenia() const override = 0;
    // The ODBC connection string that reaches the same database.
    virtual std::string CiagPolaczeniaODBC() const = 0;
    virtual void RozpocznijTransakcje();

    // Zapytanie with every global parameter's name replaced by its value
    // (case-sensitive, inside words too, in the parameters' order) as data
    // of the place where the name stands (SqlWithValue); raises
    // ESqlValuePlacement for a value that cannot stand there as data.
    std::string ZapytanieZParametrami() const;
    std::string ZapytanieZParametrami(const SqlSyntax& skladnia) const;
    // How the database reads the query's text; an unknown one's rules
    // while there is no connection.
    SqlSyntax SkladniaZapytania() const;

    // ------------------------------------------------------------ reading
    bool OdczytajPola() override;
    void PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc) override;
    int32_t PobierzUID(int32_t rekord) override { return UIDRekordu(rekord); }
    int32_t PobierzIdentyfikator(int32_t uid, bool utworz) override;
    int32_t PobierzPierwszy() override;
    int32_t PobierzNastepny() override;
    bool IstniejaNiezapisaneZmiany() override;
    bool ZapiszTrwaleZmiany(bool pytaj) override;
    bool CofnijNiezapisaneZmiany() override;

    // ------------------------------------------------------------ writing
    // False, after the error box, also when the row went in but a write
    // table refused the record's value.
    bool WstawRekord(int32_t rekord) override;
    bool ZmienRekord(int32_t rekord) override;
    bool UsunRekord(int32_t rekord) override;
    bool ZapiszWartosc(const std::string& pole, int32_t rekord, const Variant& wartosc) override;
    // A refused command takes back what it wrote: amid earlier unsaved
    // edits back to a savepoint made as it began, else the transaction it
    // began.
    void RozpocznijPolecenieZapisu() override;
    void ZakonczPolecenieZapisu(bool odmowa) override;
    // Whether the field's column keeps NaN, so that the user may type it
    // (a PostgreSQL floating or numeric column does).
    bool PrzyjmujeNaN(const std::string& pole) const;
    // Files the field's write query anew after its definition changed.
    void PrzygotujZapytaniePola(const std::string& pole);
    // Drops the column of a written-back field from its table, after
    // saving pending edits when the user agrees.
    bool UsunKolumne(const std::string& pole);
    // The current record's values from its shape into the current row of
    // the main query; an attribute without a value becomes NULL.
    void UstawWartosciRekordu();
    // Kinds: 0 change, 1 insert, 2 delete, kWstawBrakujacy an insert tried
    // again (a row where the key is missing, else a change). False when a
    // write table refused a value (the user was shown why).
    static constexpr uint8_t kWstawBrakujacy = 3;
    bool ZapiszPolaDefiniowane(int32_t rekord, uint8_t rodzaj);
    // odrzucone, when given, is set when the write table refused the value;
    // false alone may also mean there was nothing to write.
    bool ZapiszPrzezDefinicje(const std::string& pole, int32_t rekord, const Variant& wartosc, uint8_t rodzaj,
                              bool* odrzucone = nullptr);
    void CzytajPrzezDefinicje(int32_t rekord, const std::string& pole, Variant& wartosc);
    // Whether the write query's table is one the main query reads. False,
    // with the reason in the log, when either text does not read as a
    // query or the write query names no table.
    bool CzyTabelaZapytania(const std::string& zapytaniePola) const;

    // Whether another source holds the same connection.
    bool PolaczenieWolne() const { return !Polaczenie || Polaczenie.use_count() <= 1; }
    // A connected connection of another live source with the same text
    // that is not writing; none when there is none.
    static std::shared_ptr<OdbcConnection> ZnajdzPolaczenie(const std::string& ciag, const TBazaDanych* pomin);
    // Lets go of the connection (the report does so when it closes).
    void ZamknijPolaczenie() override;
    std::shared_ptr<OdbcConnection> PobierzPolaczenie() const override { return Polaczenie; }
    bool PolaczenieDoWspoldzielenia() const override;

protected:
    bool Polacz();
    bool OtworzZapytanie();
    void ZamknijZapytaniaPol();
    // A stored login or password deciphered (empty stays empty), each
    // stored text once per open: a text that does not decipher shows its
    // error once, not at every connection text built from it.
    std::string Odszyfruj(const std::string& zapisany) const;
    // The Access source reads a written-back derived field that is not
    // being recomputed from its origin.
    virtual bool CzytajWyznaczaneJakZwykle() const { return false; }

private:
    // Why the edits cannot be saved into the SQLite file that the report
    // names: another file stands under its name now, or none (the edits
    // would reach only the file opened); empty when they can.
    std::string PlikPrzeniesiony() const;
    // Begins the transaction of a write when none is open: true when it
    // did. A write that began it and then failed ends it again
    // (CofnijNieudanyZapis), so that a refused first write holds no lock
    // (SQLite keeps its write lock while a transaction is open) and leaves
    // nothing to save.
    bool RozpocznijZapis();
    void CofnijNieudanyZapis(bool rozpoczety);
    // Appends or edits the current row of the main query with the record's
    // values and posts it; false after an error box.
    bool ZapiszWierszGlowny(bool nowy, int32_t rekord);
    // The error box of a failed write: a row changed by someone else since
    // it was read offers to read the record again (`odswiez`), a row locked
    // by someone else says so; others give the driver's words after
    // `naglowek`.
    void PokazBladZapisu(const std::exception& e, const std::string& naglowek, const std::function<void()>& odswiez);
    // The text of a failure that may be edits given up with the
    // connection: the box at the user's stop says it was theirs; every
    // later box, until the connection is opened anew, says what holds now.
    std::string OpisPorzuconych(const std::exception& e);
    // The loss of the edits of the connection (or the doubt of their
    // commit) as OpisPorzuconych tells it.
    std::string OpisUtratyZmian();
    // Reads the record's row of the main query again, and the rows of its
    // write tables, and puts its values on the record's shape.
    void OdswiezRekord(int32_t rekord);
    // A written-back field's write table read anew, and the record's value
    // from it put on its shape (a field read again after a refusal).
    void OdczytajPonowniePrzezDefinicje(int32_t rekord, TPoleZrodlaDanychCollectionItem& pole);
    // Whether the field's column in the main query can be written; the
    // refusal of a write to one that cannot, with the field's name.
    bool KolumnaZapisywalna(const TPoleZrodlaDanychCollectionItem& pole) const;
    void OznaczPolaTylkoDoOdczytu();
    Variant OdczytajZZapytania(const TPoleZrodlaDanychCollectionItem& pole, int32_t rekord);
    // The value as it is stored in the column: rounded to the field's
    // precision for an Access decimal column.
    Variant WartoscDoKolumny(const TPoleZrodlaDanychCollectionItem& pole, const OdbcRowSet& zapytanie, int kolumna,
                             const Variant& wartosc) const;
    void KluczRekordu(const TPoleDefinicjaZapisu& definicja, int32_t rekord, std::vector<std::string>& kolumny,
                      std::vector<Variant>& wartosci);
    // The write query of a definition as this database takes it, and its
    // one-row test.
    std::string ZapytanieZapisu(const TPoleDefinicjaZapisu& definicja) const;
    std::string ZapytanieTestowe(const TPoleDefinicjaZapisu& definicja) const;
    void UstawZapytaniePola(const std::string& nazwa, std::unique_ptr<OdbcRowSet> zapytanie);
    void PrzeniesZapytania();

    t_TypPolaczeniaDoBazyDanych typPolaczenia_ = tpODBC;
    mutable std::map<std::string, std::string> odszyfrowane_;
    std::unique_ptr<OdbcRowSet> zapytanieGlowne_;
    std::vector<std::pair<std::string, std::unique_ptr<OdbcRowSet>>> zapytaniaPol_;
    // The user was told of the edits given up with the connection.
    bool porzucenieZgloszone_ = false;
    // The command of writes under way began amid a transaction; the
    // savepoint it made.
    bool polecenieWTransakcji_ = false;
    bool punktPolecenia_ = false;
};

class TODBCBazaDanych : public TBazaDanych {
    GEVRA_PERSISTENT(TODBCBazaDanych)
public:
    explicit TODBCBazaDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);
    // The data source name, or a whole ODBC connection string (any text
    // with '=') for a database that has no name configured.
    std::string ODBC;
    // Enciphered.
    std::string Login;
    std::string Haslo;
    std::string PobierzCiagPolaczenia() const override;
    std::string CiagPolaczeniaODBC() const override;

    // What the report stores: a password typed into the ODBC text itself
    // ("...;PWD=...") leaves the text and is stored enciphered as Haslo,
    // like the one typed into its own field; any other password of the
    // text (a second one, or one when Haslo is already set) stays under
    // its key, enciphered the same way. The text stays as it is when the
    // cipher library is not loaded.
    std::string OdbcDoZapisu() const;
    std::string HasloDoZapisu() const;
    void UstawODBC(const std::string& tekst) { ODBC = tekst; }
    void UstawHaslo(const std::string& haslo) { Haslo = haslo; }

private:
    // The text and Haslo to store with the text's passwords enciphered;
    // false when there is none to encipher.
    bool HaslaZTekstu(std::string& odbc, std::string& haslo) const;
    // Empty when the cipher fails.
    std::string Zaszyfruj(const std::string& jawne) const;
    mutable std::map<std::string, std::string> zaszyfrowane_;
};

class TMSSQLBazaDanych : public TBazaDanych {
    GEVRA_PERSISTENT(TMSSQLBazaDanych)
public:
    explicit TMSSQLBazaDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);
    std::string Serwer;
    t_MSSQLAutoryzacja Autoryzacja = amWindows;
    std::string Login;
    std::string Haslo;
    std::string BazaDanych;
    std::string PobierzCiagPolaczenia() const override;
    std::string CiagPolaczeniaODBC() const override;

private:
    // The server entry the settings describe, login and password
    // deciphered.
    std::unique_ptr<MSSQLServers::TMSSQLServer> OpisSerwera() const;
};

// Access files are read through mdbtools, which writes nothing: edits fail
// with the driver's message.
class TAccessBazaDanych : public TBazaDanych {
    GEVRA_PERSISTENT(TAccessBazaDanych)
public:
    explicit TAccessBazaDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);
    bool JestAccess() const override { return true; }
    std::string Sciezka;
    std::string Login;
    std::string Haslo;
    std::string SciezkaPlikuDanych() const override { return Sciezka; }
    void ZmienSciezkePlikuDanych(const std::string& sciezka) override { Sciezka = sciezka; }
    void UstawSciezkeWzgledna(const std::string& sciezka) { PodajSciezkePlikuDanych(sciezka); }
    std::string PobierzSciezkeBezwzgledna() const { return SciezkaPlikuDanychBezwzgledna(); }
    std::string PobierzCiagPolaczenia() const override;
    std::string CiagPolaczeniaODBC() const override;
    // Closes the write queries after the commit, as the original did.
    bool ZapiszTrwaleZmiany(bool pytaj) override;

protected:
    bool CzytajWyznaczaneJakZwykle() const override { return true; }
};
