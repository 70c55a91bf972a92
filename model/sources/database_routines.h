#pragma once
// The database routines that the field wizards, the field import and the
// database sources share: whether a field name is still free in a source,
// whether a table has a column, the first column of a table, the table a
// query reads, adding a column, and whether a query opens. Each runs one
// statement of its own on the connection it is given, without a time
// limit, under the hourglass, and lets go of it on every way out.
//
// Names typed by users or read from report files never change what a
// statement does: a table or column name stands as it is when it is a plain
// identifier (a dotted chain of them for a table) or already quoted, and is
// quoted otherwise; a column type must read as a type.
#include "kernel/gis_types.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

class OdbcConnection;
class OdbcDialect;
class TNowaKolumna;
class TZrodloDanych;

// False when a field of the source has a Nazwa equal to the name without
// its leading and trailing blanks (exact comparison); true otherwise, also
// for no source or a source without fields.
bool NazwaPolaUnikalna(const std::string& nazwa, const TZrodloDanych* zrodlo);

// Whether the table has a column of exactly that name, as the database's
// catalog lists the table's columns (no statement over the table runs). A
// plain name is compared as the database resolves it (PostgreSQL folds it
// to lower case), a quoted one as it stands. False for an empty table or
// column name, a table the catalog does not know, no connection and any
// database error.
bool KolumnaIstnieje(const std::string& kolumna, const std::string& tabela, OdbcConnection* polaczenie);

// Two columns of the table that the field-name rule reads as one name with
// `kolumna` (a write definition's name, read as the database resolves it),
// as the catalog lists them; none when at most one is, or the catalog does
// not answer.
std::optional<std::pair<std::string, std::string>> KolumnyJakJedna(const std::string& kolumna,
                                                                    const std::string& tabela,
                                                                    OdbcConnection* polaczenie);
// The words that refuse two such columns, `gdzie` saying whose they are
// ("tabeli \"t\"").
std::string OpisKolumnJakJednej(const std::string& a, const std::string& b, const std::string& gdzie);

// The name of the table's first column; empty for an empty table name, no
// connection and any database error.
std::string PierwszaKolumnaTabeli(const std::string& tabela, OdbcConnection* polaczenie);

// The table named after the first FROM of the query (a keyword outside
// quotes, brackets and comments, any white space after it), as it stands in
// the text, quotes kept; empty when there is none or the text does not
// read as a query.
std::string NazwaTabeliZZapytania(std::string_view sql);

// Adds the column to the table: true when the database took the statement.
// A statement the database refuses, a type text that is not a type, or no
// connection shows "Próba dodania kolumny ..." with the reason and answers
// false. `access` asks for the Access form (bracketed column, NOW()).
bool DodajKolumne(const TNowaKolumna& kolumna, const std::string& tabela, OdbcConnection* polaczenie,
                  TGIS_FieldType typ, bool access);

// Whether the query opens; false, without a message, for an empty text, no
// connection and any database error.
bool SprawdzZapytanie(const std::string& sql, OdbcConnection* polaczenie);

// The statement DodajKolumne runs on a database of that dialect; empty when
// the column's type text is not a type name with at most one parenthesised
// list of numbers.
std::string PolecenieDodaniaKolumny(const TNowaKolumna& kolumna, const std::string& tabela, TGIS_FieldType typ,
                                    bool access, const OdbcDialect& dialekt);

// A table name as it may stand in a statement of the dialect: every dotted
// part unchanged when it is a plain identifier or already quoted, else
// quoted with the dialect's quote, that quote doubled inside.
std::string NazwaTabeliSQL(std::string_view tabela, const OdbcDialect& dialekt);
// A column name likewise (a dot is part of the name); the Access form always
// brackets it.
std::string NazwaKolumnySQL(std::string_view kolumna, const OdbcDialect& dialekt, bool access = false);
