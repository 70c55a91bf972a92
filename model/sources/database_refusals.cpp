/*
 * Turns the exceptions of the database layer into Polish sentences for the user. OpisBleduBazy
 * finds the exception's type with dynamic_cast and either builds the sentence itself or hands the
 * error to a helper that switches on its kind; an error of no known type ends as the driver's own
 * words in quotes. OpisPorzuconychWczesniej words separately the edits given up in an earlier
 * wait. Names and foreign texts mostly pass through Widoczny, which keeps them on one line, and
 * nothing here holds state.
 */
#include "model/sources/database_refusals.h"

#include "kernel/odbc/odbc_row_reader.h"
#include "kernel/odbc/odbc_rowset.h"
#include "kernel/odbc/sqlite_query_judge.h"
#include "kernel/odbc/sqlite_schema_judge.h"

// Makes control characters and Unicode line breaks visible as escapes, so a foreign text cannot
// break a message into lines. Other bytes are copied unchanged, which keeps Polish letters in
// UTF-8 whole. A backslash already in the text is copied too, so the result is for reading and
// cannot be turned back into the source text.
std::string Widoczny(std::string_view tekst)
{
    static const char* const kCyfry = "0123456789ABCDEF";
    std::string out;
    // A lower bound: an escape is longer than the bytes it replaces, so the output is at least as
    // long as the input.
    out.reserve(tekst.size());
    for (size_t i = 0; i < tekst.size(); ++i) {
        // Where char is signed, a byte of 0x80 or more would be negative, pass the c < 0x20 test
        // below and index kCyfry out of range; as unsigned char it compares by its real value.
        const auto c = static_cast<unsigned char>(tekst[i]);
        // The three common characters are tested before the general control range, which would
        // otherwise show them as \x0D, \x0A and \x09.
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // The high and low four bits pick one digit each: 0x1B gives 1 and 11, shown as \x1B.
            // Two digits are written even for small codes, so 0x07 is \x07.
            out += std::string("\\x") + kCyfry[c >> 4] + kCyfry[c & 15];
        } else if (c == 0xC2 && i + 1 < tekst.size() && static_cast<unsigned char>(tekst[i + 1]) == 0x85) {
            // U+0085 is the byte pair C2 85 in UTF-8. The length is checked before the next byte
            // is read, so a text cut after C2 falls through and the byte is copied.
            out += "\\u0085"; // NEL
            ++i;
        } else if (c == 0xE2 && i + 2 < tekst.size() && static_cast<unsigned char>(tekst[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(tekst[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(tekst[i + 2]) == 0xA9)) {
            // The third byte tells the two apart: E2 80 A8 is U+2028, the line separator, and E2
            // 80 A9 is U+2029, the paragraph separator.
            out += static_cast<unsigned char>(tekst[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Two bytes here and one by the loop's own step pass the three-byte sequence;
            // otherwise its tail would be copied after the escape.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// How a layer whose connection was dropped is read again: with no edits
// held, "Cofnij wszystkie zmiany" is disabled and reading the layer anew
// connects; with edits held, reading refuses until they are given up,
// which that command does.
const char* const kDrogaBezZmian = "Aby ponownie połączyć się z bazą danych i odczytać warstwę, uruchom ponownie jej "
                                   "wizualizację (\"Wizualizacja\").";
// For the kinds that may leave edits held by the layer. The sentence warns that they are dropped,
// so it must stay out of messages where the user has nothing to give up.
const char* const kDrogaPrzezCofniecie =
    "Aby ponownie połączyć się z bazą danych i odczytać warstwę tak, jak zapisała ją baza, wybierz \"Cofnij wszystkie "
    "zmiany\" (niezapisane zmiany warstwy zostaną porzucone).";
// What a server not seen ending a given-up session may still do with the
// rows its transaction changed.
const char* const kWierszeMogaZostac =
    "Dopóki serwer nie zakończy tej transakcji (na przykład gdy zauważy, że program się rozłączył), może trzymać "
    "zablokowane wiersze zmieniane przez warstwę, a inni użytkownicy mogą nie móc ich zmieniać. ";

// For names of columns and database objects. The quotes show where a name starts and ends when it
// holds spaces; a quote inside the name is not doubled.
std::string Cytowana(const std::string& nazwa) { return "\"" + Widoczny(nazwa) + "\""; }

// The same form as Cytowana, kept apart for whole texts that come from the database, the driver or
// the parser rather than for names.
std::string Obca(const std::string& tekst) { return "\"" + Widoczny(tekst) + "\""; }

// Translates the object type as SQLite's schema table spells it, in lower case. Any other word,
// the empty one included, becomes the general "obiekt", so the sentence still reads.
std::string RodzajObiektu(const std::string& typ)
{
    if (typ == "table")
        return "tabela";
    if (typ == "index")
        return "indeks";
    if (typ == "trigger")
        return "wyzwalacz";
    if (typ == "view")
        return "widok";
    return "obiekt";
}

// Gives one sentence or more per kind of error. What e.Name() holds depends on the kind: an
// operation for CallFailed, a column for ColumnComputed, the key for KeyNull, a number of bytes
// for GrowthBound. A new kind needs its own case, or it falls to e.what() at the end.
std::string OpisUsterki(const EOdbcFault& e)
{
    using Kind = EOdbcFault::Kind;
    switch (e.Fault()) {
    case Kind::NoDriverManager: return "Nie można uruchomić menedżera sterowników ODBC.";
    case Kind::NotConnected: return "Połączenie z bazą danych nie jest otwarte.";
    case Kind::LoginCancelled: return "Łączenie z bazą danych zostało przerwane.";
    case Kind::QueryCancelled: return "Wykonywanie zapytania zostało przerwane.";
    case Kind::CallFailed: return "Sterownik ODBC nie wykonał operacji " + e.Name() + " i nie podał przyczyny.";
    case Kind::NoRowToEdit: return "Nie ma bieżącego wiersza, który można zmienić.";
    case Kind::NoRowToDelete: return "Nie ma bieżącego wiersza, który można usunąć.";
    case Kind::NotOpen: return "Zapytanie nie jest otwarte.";
    case Kind::NotEditing: return "Wiersz nie jest zmieniany.";
    case Kind::NoSuchColumn: return "Zapytanie nie ma takiej kolumny.";
    case Kind::ColumnWithoutTable:
        return "Kolumny " + Cytowana(e.Name()) + " nie można zapisać, bo zapytanie nie wskazuje tabeli, do której "
               "miałaby zostać zapisana.";
    case Kind::ColumnComputed:
        return "Kolumny " + Cytowana(e.Name()) + " nie można zapisać, bo tabela " + Widoczny(e.Table()) +
               " nie ma kolumny o tej nazwie (jej wartość wylicza zapytanie).";
    case Kind::NoTableToWrite: return "Zapytanie nie wskazuje tabeli, do której można zapisać jego wiersze.";
    case Kind::NoTableToDelete: return "Zapytanie nie wskazuje tabeli, z której można usunąć jego wiersze.";
    // RowNotDistinct and RowsAlike both concern a table without a key: in the first no column of
    // the query can point at the row, in the second the columns were usable but other rows hold
    // the same values.
    case Kind::RowNotDistinct:
        return "Wiersza nie można odróżnić od pozostałych wierszy tabeli " + Widoczny(e.Table()) +
               ": tabela nie ma klucza, a żadna kolumna zapytania nie pozwala go wskazać.";
    case Kind::RowsAlike:
        return "Wiersza nie można odróżnić od pozostałych wierszy tabeli " + Widoczny(e.Table()) +
               ": tabela nie ma klucza, a inne wiersze mają te same wartości.";
    case Kind::TextsCut:
        return "Tabela " + Widoczny(e.Table()) +
               " zawiera teksty ze znakiem NUL (o kodzie 0), których ta warstwa nie "
               "odczytuje w całości, więc jej wiersze nie mogą być zmieniane ani usuwane, aby nie zapisać tekstu "
               "obciętego.";
    case Kind::TablesSeveral:
        return "Nie można ustalić, do której tabeli zapisać zmiany: kolumny zapytania pochodzą z kilku tabel (" +
               Widoczny(e.Table()) + ").";
    case Kind::TableIsView:
        return "Nie można ustalić, do której tabeli zapisać zmiany: " + Widoczny(e.Table()) +
               " jest widokiem, a nie tabelą.";
    case Kind::TableNotInQuery:
        return "Nie można ustalić, do której tabeli zapisać zmiany: sterownik bazy danych podaje, że kolumny "
               "zapytania pochodzą z tabeli " +
               Widoczny(e.Table()) + ", której zapytanie nie wymienia (na przykład z widoku lub podzapytania).";
    case Kind::TransactionLost:
        return "Transakcja z niezapisanymi zmianami warstwy została zakończona poza programem (przez sterownik lub "
               "serwer bazy danych albo wraz z zerwanym połączeniem), więc baza danych nie przechowuje już tych "
               "zmian; zostały one utracone i nie zostały zapisane.";
    case Kind::SchemaTrusted:
        return "Biblioteka SQLite nie pozwala wyłączyć zaufania do schematu pliku (PRAGMA trusted_schema), więc "
               "wyzwalacze i widoki pliku mogłyby wywołać funkcje zapisujące lub czytające dowolne pliki; "
               "połączenie z bazą nie zostało otwarte.";
    case Kind::KeyNull:
        return "Wiersza tabeli " + Widoczny(e.Table()) + " nie można wskazać: jego klucz (" + Widoczny(e.Name()) +
               ") nie ma wartości (NULL), a taki klucz nie odróżnia wiersza od innych; zmiana nie została zapisana "
               "w bazie danych.";
    case Kind::RowsSeveral:
        return "Zapis jednego rekordu objąłby w tabeli " + Widoczny(e.Table()) + " więcej wierszy niż jeden (" +
               e.Name() +
               "), na przykład wiersze tabel dziedziczących z tym samym kluczem; został cofnięty i nic nie zostało "
               "zmienione.";
    // Ends with the advice for a layer without edits, since only a wait was lost. The kinds below
    // that concern a given-up transaction or commit use the other advice, because edits are still
    // held there.
    case Kind::WaitAbandoned:
        return "Oczekiwanie na odpowiedź bazy danych zostało przerwane przez użytkownika (Esc), a baza nie "
               "odpowiedziała w ciągu kilku sekund, więc program zamknął połączenie z nią. " +
               std::string(kDrogaBezZmian);
    case Kind::ConnectionClosed:
        return "Połączenie warstwy z bazą danych zostało wcześniej zamknięte. " + std::string(kDrogaBezZmian);
    case Kind::TransactionGivenUp:
        return "Niezapisane zmiany warstwy nie zostały zapisane: użytkownik przerwał oczekiwanie na bazę danych, "
               "więc program zamknął połączenie z nią, a transakcja z tymi zmianami zostaje zakończona bez zapisu. " +
               std::string(kDrogaPrzezCofniecie);
    // Differs from TransactionGivenUp in that the server has not confirmed the end of the
    // transaction. The edits are unsaved in both, but here rows may stay locked, hence the added
    // kWierszeMogaZostac.
    case Kind::TransactionGivenUpUnended:
        return "Niezapisane zmiany warstwy nie zostały zapisane: użytkownik przerwał oczekiwanie na bazę danych, "
               "więc program zamknął połączenie z nią, ale nie otrzymał od serwera potwierdzenia, że transakcja z "
               "tymi zmianami została zakończona (serwer nie odpowiedział lub nie przyjął połączenia, połączenie "
               "trafiło do innego serwera niż ten, który prowadzi transakcję, albo proces serwera prowadzący ją nie "
               "zakończył się po poleceniu zakończenia). " +
               std::string(kWierszeMogaZostac) + std::string(kDrogaPrzezCofniecie);
    // The commit may have been carried out, so the text must claim neither success nor loss.
    // Choosing "Zapisz zmiany" again is described as a question to the server, not a second write;
    // keep that promise in step with the code that saves.
    case Kind::CommitGivenUpUnended:
        return "Oczekiwanie na trwały zapis zostało przerwane przez użytkownika (Esc): program zamknął połączenie z "
               "bazą danych, ale nie otrzymał od serwera ani potwierdzenia, że sesja została zakończona, ani "
               "odpowiedzi, czy zapisał zmiany warstwy, więc nie wiadomo, czy zostały zapisane. " +
               std::string(kWierszeMogaZostac) +
               "Gdy serwer będzie znów dostępny, wybierz ponownie \"Zapisz zmiany\", aby program zapytał serwer o "
               "wynik (zmian nie wyśle drugi raz). " +
               std::string(kDrogaPrzezCofniecie);
    // Here the server was told to end the session, so the text leaves out the warning about locked
    // rows that CommitGivenUpUnended carries. The result of the commit is still open.
    case Kind::CommitGivenUp:
        return "Oczekiwanie na trwały zapis zostało przerwane przez użytkownika (Esc): program zamknął połączenie z "
               "bazą danych i polecił serwerowi zakończyć sesję, co wycofuje zmiany warstwy, chyba że serwer zdążył "
               "je już zapisać, a tego jeszcze nie potwierdził. Wybierz ponownie \"Zapisz zmiany\", aby program "
               "zapytał serwer o wynik (zmian nie wyśle drugi raz). " +
               std::string(kDrogaPrzezCofniecie);
    // Unlike the two kinds above, no wait was stopped by the user: the answer to the commit did
    // not arrive. The way out is the same, asking again or giving the edits up.
    case Kind::CommitInDoubt:
        return "Polecenie trwałego zapisu zostało wysłane do bazy danych, ale jej odpowiedź nie nadeszła, a serwera "
               "nie można było zapytać, czy zapis został wykonany; nie wiadomo więc, czy zmiany warstwy zostały "
               "zapisane. Gdy serwer będzie znów dostępny, wybierz ponownie \"Zapisz zmiany\": program zapyta serwer "
               "o wynik tamtego zapisu i nie wyśle zmian drugi raz. Można też sprawdzić zmienione rekordy w bazie "
               "danych innym programem, a potem wybrać \"Cofnij wszystkie zmiany\", aby odczytać warstwę tak, jak "
               "zapisała ją baza.";
    case Kind::LockWaitStopped:
        return "Oczekiwanie na plik bazy danych, który inny program trzymał zablokowany, zostało przerwane klawiszem "
               "Esc; polecenie nie zostało wykonane.";
    // The outcome is known here, unlike in the CommitGivenUp kinds: the changes were rolled back
    // and the file is as before. Only the objects on screen still show the edited values, which is
    // why the text sends the user to read the layer again.
    case Kind::CommitStopped:
        return "Zapis został przerwany klawiszem Esc w czasie oczekiwania na plik bazy danych, który inny program "
               "trzymał zablokowany. Zmiany warstwy zostały wycofane z bazy danych i nie zostały zapisane: plik "
               "pozostał taki, jaki był przed nimi. Obiekty warstwy nadal pokazują zmienione wartości; aby "
               "zobaczyć warstwę tak, jak zapisała ją baza danych, uruchom ponownie jej wizualizację "
               "(\"Wizualizacja\").";
    case Kind::LockHeldHere:
        return "Plik bazy danych trzyma zablokowany inne połączenie tego programu, które ma w nim niezapisane "
               "zmiany (na przykład innej warstwy), więc polecenie nie zostało wykonane; zapisanie lub cofnięcie "
               "tamtych zmian zwolni plik.";
    case Kind::GrowthBound: {
        // Name() carries the limit in bytes as decimal text. The shift divides by 1048576 and
        // rounds down: "104857600" gives 100, and a limit below one megabyte would read as 0. Text
        // that does not start with a number gives 0 as well.
        const long long megabajty = std::atoll(e.Name().c_str()) >> 20;
        return "Zapis powiększyłby plik bazy danych o więcej niż " + std::to_string(megabajty) +
               " MB, na ile pozwala ustawienie programu (albo zabrakło miejsca na dysku), na przykład przez "
               "wyzwalacz pliku; został cofnięty i nic z niego nie zostało zapisane.";
    }
    }
    // Reached by a kind without a case above. The switch has no default, so a compiler that warns
    // about unhandled enum values can point at a kind added later.
    return e.what();
}

// Why SQLite's parser did not let a layer's query through.
std::string OpisOdmowySqlite(const ESqliteQueryRefused& e)
{
    using Kind = ESqliteQueryRefused::Kind;
    // Starts with its own semicolon and ends with the full stop, so a sentence that takes it must
    // stop without punctuation.
    const std::string nieWykonane = "; nie zostało ono wykonane.";
    // Ends in the middle of a sentence, and the case supplies the verb. For Writes with the detail
    // "drogi" the whole ends "a ten tekst zmienia dane tabeli drogi; nie zostało ono wykonane."
    const std::string tylkoOdczyt =
        "Zapytanie warstwy może być tylko poleceniem odczytu (SELECT, WITH, VALUES), a ten tekst ";
    switch (e.Why()) {
    // The detail is the database's own wording, so it is quoted as a foreign text. In other cases
    // it is a bare name or number set into the sentence.
    case Kind::Unreadable: return "Baza SQLite nie przyjęła zapytania warstwy: " + Obca(e.Detail());
    case Kind::NoStatement: return "Zapytanie warstwy nie zawiera żadnego polecenia, a jedynie odstępy i komentarze.";
    case Kind::SecondStatement:
        return "Zapytanie warstwy może być tylko jednym poleceniem SELECT, a ten tekst zawiera po nim kolejne "
               "polecenie" + nieWykonane;
    case Kind::Function:
        return "Zapytanie warstwy może wywoływać tylko funkcje służące odczytowi danych, a wywołuje funkcję " +
               Widoczny(e.Detail()) + nieWykonane;
    case Kind::Writes:
        // The table is not always known; with an empty detail the sentence speaks of changed data
        // alone instead of ending in a missing name.
        return tylkoOdczyt +
               (e.Detail().empty() ? std::string("zmienia dane") : "zmienia dane tabeli " + Widoczny(e.Detail())) +
               nieWykonane;
    case Kind::ChangesSchema: return tylkoOdczyt + "zmienia budowę bazy danych" + nieWykonane;
    case Kind::Transaction: return tylkoOdczyt + "rozpoczyna lub kończy transakcję" + nieWykonane;
    case Kind::Attach: return tylkoOdczyt + "dołącza lub odłącza bazę danych" + nieWykonane;
    case Kind::Pragma: return tylkoOdczyt + "jest poleceniem PRAGMA " + Widoczny(e.Detail()) + nieWykonane;
    // The catch-all for actions without a kind of their own: the detail is SQLite's number of the
    // action, shown so that it can be looked up.
    case Kind::OtherAction:
        return tylkoOdczyt + "wykonuje działanie inne niż odczyt (działanie SQLite nr " + e.Detail() + ")" +
               nieWykonane;
    case Kind::Explain: return tylkoOdczyt + "jest poleceniem EXPLAIN" + nieWykonane;
    case Kind::NoColumns:
        return "Zapytanie warstwy nie zwraca żadnych kolumn; warstwa może powstać tylko z wyniku zapytania SELECT.";
    // A brace, a question mark and a semicolon are turned down because of how the driver reads the
    // text, not because of SQL. Each of the three messages therefore offers a char() call that
    // gives the same character without writing it in the query.
    case Kind::Brace:
        return "Zapytanie warstwy nie może zawierać znaku {, ponieważ sterownik ODBC bazy SQLite zmienia tekst wokół "
               "niego (także w komentarzach i nazwach), zanim przekaże zapytanie bazie; znak { w tekście można "
               "zapisać jako char(123). Zapytanie nie zostało wykonane.";
    case Kind::NulCharacter:
        return "Zapytanie warstwy zawiera znak NUL (o kodzie 0), na którym sterownik i baza danych kończą tekst" +
               nieWykonane;
    case Kind::CannotCheck:
        return "Nie można sprawdzić zapytania warstwy ani schematu pliku bazy SQLite: " + Obca(e.Detail());
    case Kind::QuestionMark:
        return "Zapytanie warstwy zawiera znak ? poza tekstem w apostrofach lub cudzysłowie (na przykład w komentarzu "
               "lub nazwie w nawiasach kwadratowych), a sterownik ODBC bazy SQLite czyta go tam jako parametr; znak ? "
               "można zapisać jako char(63)" +
               nieWykonane;
    case Kind::Semicolon:
        return "Zapytanie warstwy zawiera średnik poza tekstem w apostrofach lub cudzysłowie (na przykład w "
               "komentarzu lub nazwie w nawiasach kwadratowych), a sterownik ODBC bazy SQLite czyta go tam jako "
               "koniec polecenia; średnik można zapisać jako char(59)" +
               nieWykonane;
    }
    return e.what();
}

} // namespace

// Words the four kinds of a given-up transaction or commit for a later moment, when the wait was
// broken off some time ago; OpisUsterki words the same kinds as something that has just happened.
// An empty result means the error is of another kind and has no such wording, so a caller must
// check for it.
std::string OpisPorzuconychWczesniej(const EOdbcFault& e)
{
    using Kind = EOdbcFault::Kind;
    // The shared openings carry no closing punctuation, and each case goes on with a semicolon, a
    // comma, a bracket or a full stop. This one is for edits surely lost, nieznany for a commit
    // whose result is unknown.
    const std::string przepadly = "Niezapisane zmiany warstwy nie zostały zapisane i nie mogą już zostać zapisane: "
                                  "przepadły wraz z połączeniem z bazą danych, które program zamknął wcześniej, po "
                                  "przerwaniu oczekiwania na bazę";
    const std::string nieznany = "Zmiany warstwy nadal nie zostały potwierdzone: serwer nie odpowiedział na pytanie "
                                 "o wynik trwałego zapisu, na który oczekiwanie przerwano wcześniej, więc nadal nie "
                                 "wiadomo, czy zostały zapisane";
    // Used only with nieznany: asking the server again makes sense while the commit may have
    // succeeded, not when the edits are known to be lost.
    const std::string ponownie = "Gdy serwer będzie znów dostępny, wybierz ponownie \"Zapisz zmiany\", aby program "
                                 "znów zapytał serwer o wynik (zmian nie wyśle drugi raz). ";
    switch (e.Fault()) {
    case Kind::TransactionGivenUp:
        return przepadly + "; transakcja z tymi zmianami została zakończona bez zapisu. " +
               std::string(kDrogaPrzezCofniecie);
    case Kind::TransactionGivenUpUnended:
        return przepadly +
               ", a program nadal nie ma od serwera potwierdzenia, że transakcja z tymi zmianami została "
               "zakończona. " +
               std::string(kWierszeMogaZostac) + std::string(kDrogaPrzezCofniecie);
    case Kind::CommitGivenUp:
        return nieznany +
               " (program polecił wtedy serwerowi zakończyć sesję, co wycofuje zmiany warstwy, chyba że "
               "serwer zdążył je już zapisać). " +
               ponownie + std::string(kDrogaPrzezCofniecie);
    // The order of the pieces matters to the reader: first what is unknown, then the rows that may
    // stay locked, then asking again, and giving the edits up last.
    case Kind::CommitGivenUpUnended:
        return nieznany + ". " + std::string(kWierszeMogaZostac) + ponownie + std::string(kDrogaPrzezCofniecie);
    default: return {};
    }
}

// Tries the known exception types one after another and returns at the first that yields a
// sentence. Errors with data of their own are read through their accessors, not through what(), so
// the message is Polish whatever the exception's text says. An unknown type still gives an answer,
// the quoted what().
std::string OpisBleduBazy(const std::exception& e)
{
    if (const auto* usterka = dynamic_cast<const EOdbcFault*>(&e))
        return OpisUsterki(*usterka);
    if (const auto* odmowa = dynamic_cast<const ESqliteQueryRefused*>(&e))
        return OpisOdmowySqlite(*odmowa);
    // The row was changed or removed by someone else since it was read. A value that matches no
    // case leaves the block and goes on to the checks below; the same holds for EOdbcValueRefused.
    if (const auto* zmiana = dynamic_cast<const EOdbcRowChanged*>(&e)) {
        switch (zmiana->What()) {
        case EOdbcRowChanged::Found::Deleted:
            return "Wiersz został usunięty z tabeli " + Widoczny(zmiana->Table()) + " przez innego użytkownika.";
        case EOdbcRowChanged::Found::ColumnChanged:
            return "Wartość kolumny " + Cytowana(zmiana->Column()) + " w tabeli " + Widoczny(zmiana->Table()) +
                   " została zmieniona przez innego użytkownika.";
        case EOdbcRowChanged::Found::NotFound:
            return "W tabeli " + Widoczny(zmiana->Table()) +
                   " nie ma już tego wiersza w postaci, w jakiej został odczytany.";
        }
    }
    if (const auto* odmowa = dynamic_cast<const EOdbcValueRefused*>(&e)) {
        const std::string kolumna = Cytowana(odmowa->Column());
        switch (odmowa->Why()) {
        case EOdbcValueRefused::Reason::TooLong:
            return "Wartość dla kolumny " + kolumna + " ma " + std::to_string(odmowa->Length) +
                   " znaków, a kolumna mieści najwyżej " + std::to_string(odmowa->Limit) + ".";
        case EOdbcValueRefused::Reason::NotFinite:
            // NaN alone gets an explanation in brackets; another value that is not finite is shown
            // as the exception spells it.
            return "Kolumna " + kolumna + " nie może przechować wartości " +
                   (odmowa->Value == "NaN" ? std::string("NaN (nie-liczba)") : odmowa->Value) + ".";
        case EOdbcValueRefused::Reason::NulCharacter:
            return "Tekst dla kolumny " + kolumna +
                   " zawiera znak NUL (o kodzie 0), którego baza danych nie przechowuje w tekście.";
        case EOdbcValueRefused::Reason::NotOfType:
            return "Kolumna " + kolumna + " typu " + odmowa->DeclaredType + " nie może przechować wartości \"" +
                   odmowa->Value + "\".";
        }
    }
    if (const auto* duza = dynamic_cast<const EOdbcValueTooLarge*>(&e)) {
        // Rounds up, unlike the limit in GrowthBound, so that a value just over the limit does not
        // look equal to it: 16777216 bytes give 16 MB, and 16777217 give 17 MB. One byte reads as
        // 1 MB.
        auto megabajty = [](std::int64_t bajty) { return std::to_string((bajty + (1 << 20) - 1) >> 20) + " MB"; };
        const std::string granica = megabajty(duza->Limit());
        // Two choices make up the sentence. Without a column name it speaks of one of the columns;
        // a negative Bytes() means there is no size to show, so only the limit is named instead of
        // a size computed from a negative number.
        return (duza->Column().empty() ? std::string("Wartość jednej z kolumn")
                                       : "Wartość w kolumnie " + Cytowana(duza->Column())) +
               " jest za duża do odczytania: " +
               (duza->Bytes() < 0 ? "zapytanie tworzy dla niej wartość większą niż " + granica
                                  : "ma " + megabajty(duza->Bytes()) + ", a program odczytuje wartości do " +
                                        granica) +
               ". Zapytanie warstwy może pominąć tę kolumnę lub skrócić jej wartości (na przykład funkcją substr); "
               "nie zostało ono odczytane.";
    }
    // This limit covers the values of the whole query together, not one value, and is rounded up
    // in the same way. The row count tells the user how far the reading came, which helps in
    // choosing how much to cut.
    if (const auto* wynik = dynamic_cast<const EOdbcReadTooLarge*>(&e))
        return "Wynik zapytania jest za duży do odczytania: program odczytuje z bazy danych do " +
               std::to_string((wynik->Limit() + (1 << 20) - 1) >> 20) +
               " MB wartości jednego zapytania, a wartości tego zapytania przekraczają tę granicę (wierszy "
               "odczytanych przed jej przekroczeniem: " +
               std::to_string(wynik->Rows()) +
               "). Zapytanie warstwy może pominąć duże kolumny, skrócić ich wartości (na przykład funkcją substr) "
               "lub zwrócić mniej wierszy; nie zostało ono odczytane.";
    // Names the object in the file that calls the function, and the function when it is known.
    // ChangedAfterOpen() picks the ending: either the connection was never opened, or it was open
    // and another program changed the schema later.
    if (const auto* schemat = dynamic_cast<const ESqliteSchemaRefused*>(&e))
        return "Schemat pliku bazy SQLite wywołuje " +
               (schemat->Function().empty() ? std::string("jedną z funkcji")
                                            : "funkcję " + Widoczny(schemat->Function())) +
               " sterownika ODBC (" + RodzajObiektu(schemat->ObjectKind()) + " " + Cytowana(schemat->Object()) +
               "; w kolumnie wyliczanej, ograniczeniu CHECK, wartości domyślnej, wyrażeniu indeksu, wyzwalaczu lub "
               "widoku). Ta funkcja może zapisywać lub czytać dowolne pliki, więc program nie pozwala wywołać jej "
               "schematowi pliku: " +
               (schemat->ChangedAfterOpen()
                    ? std::string("inny program zmienił schemat po otwarciu połączenia, więc program nie wykonał w "
                                  "tym pliku żadnego polecenia i nic w nim nie zmienił.")
                    : std::string("połączenie z bazą nie zostało otwarte i nic w niej nie zostało wykonane."));
    // Such an exception already carries a sentence meant for the user, so it is passed on as it
    // is. Below this check the text would be quoted and introduced as the database's answer.
    if (dynamic_cast<const EKomunikatProgramu*>(&e))
        return e.what();
    // The words of the driver or the database, quoted. The line end some
    // drivers close their message with says nothing, and shown escaped it
    // reads as part of the text.
    std::string_view slowa = e.what();
    // Only line ends at the very end go, however many there are: "syntax error\r\n" becomes
    // "syntax error". Those inside the text stay and are shown as escapes. The empty() test comes
    // first because back() on an empty view is undefined.
    while (!slowa.empty() && (slowa.back() == '\n' || slowa.back() == '\r'))
        slowa.remove_suffix(1);
    // The view points into the exception's own text, so it is copied into a string here, while the
    // exception is still alive. An empty message gives an empty pair of quotes.
    return "Odpowiedź bazy danych lub jej sterownika: " + Obca(std::string(slowa));
}
