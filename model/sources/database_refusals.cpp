#include "model/sources/database_refusals.h"

#include "kernel/odbc/odbc_row_reader.h"
#include "kernel/odbc/odbc_rowset.h"
#include "kernel/odbc/sqlite_query_judge.h"

namespace {

std::string Cytowana(const std::string& nazwa) { return "\"" + nazwa + "\""; }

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
        return "Kolumny " + Cytowana(e.Name()) + " nie można zapisać, bo tabela " + e.Table() +
               " nie ma kolumny o tej nazwie (jej wartość wylicza zapytanie).";
    case Kind::NoTableToWrite: return "Zapytanie nie wskazuje tabeli, do której można zapisać jego wiersze.";
    case Kind::NoTableToDelete: return "Zapytanie nie wskazuje tabeli, z której można usunąć jego wiersze.";
    case Kind::RowNotDistinct:
        return "Wiersza nie można odróżnić od pozostałych wierszy tabeli " + e.Table() +
               ": tabela nie ma klucza, a żadna kolumna zapytania nie pozwala go wskazać.";
    case Kind::RowsAlike:
        return "Wiersza nie można odróżnić od pozostałych wierszy tabeli " + e.Table() +
               ": tabela nie ma klucza, a inne wiersze mają te same wartości.";
    case Kind::TextsCut:
        return "Tabela " + e.Table() + " zawiera teksty ze znakiem NUL (o kodzie 0), których ta warstwa nie "
               "odczytuje w całości, więc jej wiersze nie mogą być zmieniane ani usuwane, aby nie zapisać tekstu "
               "obciętego.";
    case Kind::TablesSeveral:
        return "Nie można ustalić, do której tabeli zapisać zmiany: kolumny zapytania pochodzą z kilku tabel (" +
               e.Table() + ").";
    case Kind::TableIsView:
        return "Nie można ustalić, do której tabeli zapisać zmiany: " + e.Table() +
               " jest widokiem, a nie tabelą.";
    case Kind::TableNotInQuery:
        return "Nie można ustalić, do której tabeli zapisać zmiany: sterownik bazy danych podaje, że kolumny "
               "zapytania pochodzą z tabeli " +
               e.Table() + ", której zapytanie nie wymienia (na przykład z widoku lub podzapytania).";
    case Kind::TransactionLost:
        return "Transakcja z niezapisanymi zmianami warstwy została zakończona poza programem (przez sterownik lub "
               "serwer bazy danych albo wraz z zerwanym połączeniem), więc baza danych nie przechowuje już tych "
               "zmian; zostały one utracone i nie zostały zapisane.";
    case Kind::CommitInDoubt:
        return "Połączenie z serwerem bazy danych zostało zerwane w trakcie trwałego zapisu, a serwera nie można "
               "zapytać, czy zapis został wykonany; nie wiadomo więc, czy zmiany zostały zapisane. Gdy serwer będzie "
               "znów dostępny, wybierz ponownie \"Zapisz zmiany\": program zapyta serwer o wynik tamtego zapisu i "
               "nie wyśle zmian drugi raz. Można też sprawdzić zmienione rekordy w bazie danych innym programem, a "
               "potem wybrać \"Cofnij wszystkie zmiany\", aby odczytać warstwę tak, jak zapisała ją baza.";
    case Kind::SchemaTrusted:
        return "Biblioteka SQLite nie pozwala wyłączyć zaufania do schematu pliku (PRAGMA trusted_schema), więc "
               "wyzwalacze i widoki pliku mogłyby wywołać funkcje zapisujące lub czytające dowolne pliki; "
               "połączenie z bazą nie zostało otwarte.";
    case Kind::RowsSeveral:
        return "Zapis jednego rekordu objąłby w tabeli " + e.Table() + " więcej wierszy niż jeden (" + e.Name() +
               "), na przykład wiersze tabel dziedziczących z tym samym kluczem; został cofnięty i nic nie zostało "
               "zmienione.";
    }
    return e.what();
}

// Why SQLite's parser did not let a layer's query through.
std::string OpisOdmowySqlite(const ESqliteQueryRefused& e)
{
    using Kind = ESqliteQueryRefused::Kind;
    const std::string nieWykonane = "; nie zostało ono wykonane.";
    const std::string tylkoOdczyt =
        "Zapytanie warstwy może być tylko poleceniem odczytu (SELECT, WITH, VALUES), a ten tekst ";
    switch (e.Why()) {
    case Kind::Unreadable: return e.Detail();
    case Kind::NoStatement: return "Zapytanie warstwy nie zawiera żadnego polecenia, a jedynie odstępy i komentarze.";
    case Kind::SecondStatement:
        return "Zapytanie warstwy może być tylko jednym poleceniem SELECT, a ten tekst zawiera po nim kolejne "
               "polecenie" + nieWykonane;
    case Kind::Function:
        return "Zapytanie warstwy może wywoływać tylko funkcje służące odczytowi danych, a wywołuje funkcję " +
               e.Detail() + nieWykonane;
    case Kind::Writes:
        return tylkoOdczyt + (e.Detail().empty() ? std::string("zmienia dane") : "zmienia dane tabeli " + e.Detail()) +
               nieWykonane;
    case Kind::ChangesSchema: return tylkoOdczyt + "zmienia budowę bazy danych" + nieWykonane;
    case Kind::Transaction: return tylkoOdczyt + "rozpoczyna lub kończy transakcję" + nieWykonane;
    case Kind::Attach: return tylkoOdczyt + "dołącza lub odłącza bazę danych" + nieWykonane;
    case Kind::Pragma: return tylkoOdczyt + "jest poleceniem PRAGMA " + e.Detail() + nieWykonane;
    case Kind::OtherAction:
        return tylkoOdczyt + "wykonuje działanie inne niż odczyt (działanie SQLite nr " + e.Detail() + ")" +
               nieWykonane;
    case Kind::Explain: return tylkoOdczyt + "jest poleceniem EXPLAIN" + nieWykonane;
    case Kind::NoColumns:
        return "Zapytanie warstwy nie zwraca żadnych kolumn; warstwa może powstać tylko z wyniku zapytania SELECT.";
    case Kind::Brace:
        return "Zapytanie warstwy nie może zawierać znaku {, ponieważ sterownik ODBC bazy SQLite zmienia tekst wokół "
               "niego (także w komentarzach i nazwach), zanim przekaże zapytanie bazie; znak { w tekście można "
               "zapisać jako char(123). Zapytanie nie zostało wykonane.";
    case Kind::NulCharacter:
        return "Zapytanie warstwy zawiera znak NUL (o kodzie 0), na którym sterownik i baza danych kończą tekst" +
               nieWykonane;
    case Kind::CannotCheck: return "Nie można sprawdzić zapytania warstwy w pliku bazy SQLite: " + e.Detail();
    }
    return e.what();
}

} // namespace

std::string OpisBleduBazy(const std::exception& e)
{
    if (const auto* usterka = dynamic_cast<const EOdbcFault*>(&e))
        return OpisUsterki(*usterka);
    if (const auto* odmowa = dynamic_cast<const ESqliteQueryRefused*>(&e))
        return OpisOdmowySqlite(*odmowa);
    if (const auto* zmiana = dynamic_cast<const EOdbcRowChanged*>(&e)) {
        switch (zmiana->What()) {
        case EOdbcRowChanged::Found::Deleted:
            return "Wiersz został usunięty z tabeli " + zmiana->Table() + " przez innego użytkownika.";
        case EOdbcRowChanged::Found::ColumnChanged:
            return "Wartość kolumny " + Cytowana(zmiana->Column()) + " w tabeli " + zmiana->Table() +
                   " została zmieniona przez innego użytkownika.";
        case EOdbcRowChanged::Found::NotFound:
            return "W tabeli " + zmiana->Table() + " nie ma już tego wiersza w postaci, w jakiej został odczytany.";
        }
    }
    if (const auto* odmowa = dynamic_cast<const EOdbcValueRefused*>(&e)) {
        const std::string kolumna = Cytowana(odmowa->Column());
        switch (odmowa->Why()) {
        case EOdbcValueRefused::Reason::TooLong:
            return "Wartość dla kolumny " + kolumna + " ma " + std::to_string(odmowa->Length) +
                   " znaków, a kolumna mieści najwyżej " + std::to_string(odmowa->Limit) + ".";
        case EOdbcValueRefused::Reason::NotFinite:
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
        auto megabajty = [](std::int64_t bajty) { return std::to_string((bajty + (1 << 20) - 1) >> 20) + " MB"; };
        const std::string granica = megabajty(duza->Limit());
        return (duza->Column().empty() ? std::string("Wartość jednej z kolumn")
                                       : "Wartość w kolumnie " + Cytowana(duza->Column())) +
               " jest za duża do odczytania: " +
               (duza->Bytes() < 0 ? "zapytanie tworzy dla niej wartość większą niż " + granica
                                  : "ma " + megabajty(duza->Bytes()) + ", a program odczytuje wartości do " +
                                        granica) +
               ". Zapytanie warstwy może pominąć tę kolumnę lub skrócić jej wartości (na przykład funkcją substr); "
               "nie zostało ono odczytane.";
    }
    // SQLite refused a function that a trigger or view of the file calls
    // (the connection trusts no schema).
    const std::string tekst = e.what();
    const std::string niebezpieczne = "unsafe use of ";
    if (const size_t od = tekst.find(niebezpieczne); od != std::string::npos) {
        const size_t nazwa = od + niebezpieczne.size();
        const size_t koniec = tekst.find('(', nazwa);
        return "Wyzwalacz lub widok zapisany w pliku bazy SQLite wywołuje funkcję " +
               tekst.substr(nazwa, koniec == std::string::npos ? std::string::npos : koniec - nazwa) +
               ", której program nie pozwala wywołać schematowi bazy, bo może ona na przykład zapisywać lub czytać "
               "pliki; polecenie nie zostało wykonane.\r" + tekst;
    }
    return tekst;
}
