// The statement reader against the servers' own parsers: thousands of
// generated texts full of quotes of every kind, '$' in names and tags,
// comments with CR, LF, CR LF and nesting, E'' texts and texts that
// PostgreSQL joins across a line break. PostgreSQL's parser is asked
// through the extended protocol (a Parse message takes one statement only
// and runs nothing), with standard_conforming_strings on and off; SQLite's
// through sqlite3_prepare_v2 over the tail. No text may hold more
// statements for a server than the reader counts.
#include "kernel/odbc/sql_lexer.h"

#include <gtest/gtest.h>

#include <postgresql/libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "harness/postgres_server.h"

namespace {

// Texts of one to three SELECT statements whose items are quoted texts,
// names, numbers and comments of the database's syntax, some of them then
// broken by a piece inserted or cut out.
class Generator {
public:
    Generator(unsigned seed, bool postgres) : random_(seed), postgres_(postgres) {}

    std::string Text()
    {
        std::string text;
        const int statements = Pick(3) + 1;
        for (int s = 0; s < statements; ++s) {
            if (s > 0)
                text += Gap() + ";" + Gap();
            text += "SELECT" + Gap(true) + Item();
            for (int more = Pick(3); more > 0; --more)
                text += Gap() + "," + Gap() + Item();
        }
        if (Pick(3) == 0)
            text += Gap();
        for (int mutations = Pick(3) == 0 ? Pick(2) + 1 : 0; mutations > 0; --mutations) {
            const size_t at = static_cast<size_t>(Pick(static_cast<int>(text.size()) + 1));
            if (Pick(3) == 0 && at < text.size())
                text.erase(at, static_cast<size_t>(Pick(4) + 1));
            else
                text.insert(at, Piece(true));
        }
        return text;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    template <size_t N>
    const char* From(const char* const (&options)[N])
    {
        return options[Pick(N)];
    }

    // A piece that any quote holds as data but its own closing mark; now
    // and then (or when `risky`) one that may close or open something.
    std::string Piece(bool risky = false)
    {
        static const char* const safe[] = {";", "\\", "$",  "--", "/*", "*/", "\n", "\r", "\r\n", " ", "e",
                                           "E", "1",  "$1", "x$", "\t", "-",  "*",  "/",  "''",   "b", "U&"};
        static const char* const breaking[] = {"'", "\"", "$$", "$t$", "\\'", "E'", "x'", "/**/", "]", "`"};
        return risky || Pick(8) == 0 ? From(breaking) : From(safe);
    }
    std::string Content()
    {
        std::string out;
        for (int n = Pick(5); n > 0; --n)
            out += Piece();
        return out;
    }
    // Mostly what a comment holds, quotes and semicolons included.
    std::string Remark()
    {
        static const char* const pieces[] = {";", "'", "\"", "$$", "\\", "E'", "--", "$t$", " ", "x$e'"};
        std::string out;
        for (int n = Pick(4); n > 0; --n)
            out += Pick(10) ? From(pieces) : Piece(true);
        return out;
    }
    std::string Comment()
    {
        static const char* const ends[] = {"\n", "\r", "\r\n"};
        switch (Pick(3)) {
        case 0: return "--" + Remark() + From(ends);
        case 1: return "/*" + Remark() + "*/";
        default: return "/* /*" + Remark() + "*/" + Remark() + "*/";
        }
    }
    std::string Gap(bool needed = false)
    {
        static const char* const blanks[] = {" ", "\n", "\r", "\r\n", "\t", "\n\n"};
        std::string out = needed || Pick(2) ? From(blanks) : "";
        if (Pick(3) == 0)
            out += Comment() + From(blanks);
        return out;
    }
    std::string Quoted()
    {
        static const char* const prefixes[] = {"", "", "E", "e", "B", "x", "N", "U&", "u&"};
        static const char* const joins[] = {"\n", " \n ", "--c\n", "\r", " -- x\r\n\t", " ", "/*c*/\n", "\n--\n"};
        std::string out = std::string(postgres_ ? From(prefixes) : Pick(4) ? "" : "x") + "'" + Content() + "'";
        if (Pick(3) == 0)
            out += std::string(From(joins)) + "'" + Content() + "'";
        return out;
    }
    std::string Item()
    {
        if (!postgres_) {
            static const char* const names[] = {"\"a;b\"", "[a;b]", "`a;b`", "x$e", "\"a\"\"b\""};
            switch (Pick(4)) {
            case 0:
            case 1: return Quoted();
            case 2: return std::string("1 AS ") + From(names);
            default: return "1" + Gap() + Comment() + "1";
            }
        }
        static const char* const glued[] = {"x$", "1", "x", "a1", "$1", "1.5", "x$e", "\"a\""};
        static const char* const names[] = {"x$e", "a$$b", "a$1", "\"a;b\"", "U&\"a\"", "_x$"};
        static const char* const numbers[] = {"1", "1.5", "1e5", ".5", "1e", "0x1"};
        switch (Pick(7)) {
        case 0:
        case 1: return Quoted();
        case 2: return "$$" + Content() + "$$";
        case 3: return "$t$" + Content() + "$t$";
        case 4: return std::string(From(numbers)) + " AS " + From(names);
        case 5: return std::string(From(glued)) + (Pick(2) ? Quoted() : "$$" + Content() + "$$");
        default: return "1" + Gap() + Comment() + "1";
        }
    }

    std::mt19937 random_;
    bool postgres_;
};

std::string Shown(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// What PostgreSQL's parser makes of a text: several statements, one, or
// nothing certain (a syntax error, or an error after parsing).
enum class Server { Several, One, Empty, Unknown };

Server Parse(PGconn* connection, const std::string& text)
{
    std::unique_ptr<PGresult, void (*)(PGresult*)> prepared(PQprepare(connection, "", text.c_str(), 0, nullptr),
                                                            PQclear);
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        const char* message = PQresultErrorField(prepared.get(), PG_DIAG_MESSAGE_PRIMARY);
        return message && std::string(message).find("cannot insert multiple commands") != std::string::npos
                   ? Server::Several
                   : Server::Unknown;
    }
    std::unique_ptr<PGresult, void (*)(PGresult*)> described(PQdescribePrepared(connection, ""), PQclear);
    return PQnfields(described.get()) > 0 ? Server::One : Server::Empty;
}

TEST(SqlLexerDifferential, TheReaderNeverCountsFewerStatementsThanPostgreSQL)
{
    harness::PostgresServer& pg = harness::PostgresServer::Shared();
    const std::string conninfo = "host=" + pg.SocketDir() + " port=5432 dbname=postgres user=postgres";
    std::unique_ptr<PGconn, void (*)(PGconn*)> connection(PQconnectdb(conninfo.c_str()), PQfinish);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    Generator generator(86, true);
    int several = 0, one = 0;
    for (const bool standard : {true, false}) {
        PQclear(PQexec(connection.get(),
                       standard ? "SET standard_conforming_strings = on" : "SET standard_conforming_strings = off"));
        PQclear(PQexec(connection.get(), "SET escape_string_warning = off"));
        SqlSyntax syntax = SqlSyntax::Of(OdbcDbms::PostgreSQL);
        if (!standard)
            syntax.BackslashInTexts = SqlSyntax::Backslash::Escape;
        for (int i = 0; i < 1000; ++i) {
            const std::string text = generator.Text();
            const int counted = SqlStatementCount(text, syntax);
            switch (Parse(connection.get(), text)) {
            case Server::Several:
                ++several;
                EXPECT_GE(counted, 2) << Shown(text) << (standard ? "" : " (standard_conforming_strings off)");
                break;
            case Server::One:
                ++one;
                EXPECT_GE(counted, 1) << Shown(text) << (standard ? "" : " (standard_conforming_strings off)");
                break;
            default: break;
            }
        }
    }
    // The texts reach the cases that matter.
    EXPECT_GT(several, 100);
    EXPECT_GT(one, 100);
}

TEST(SqlLexerDifferential, TheReaderNeverCountsFewerStatementsThanSQLite)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    Generator generator(1986, false);
    const SqlSyntax syntax = SqlSyntax::Of(OdbcDbms::SQLite);
    int several = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = generator.Text();
        // The statements SQLite would run one after another, up to the
        // first it cannot read.
        int statements = 0;
        const char* tail = text.c_str();
        while (*tail) {
            sqlite3_stmt* statement = nullptr;
            const char* rest = nullptr;
            if (sqlite3_prepare_v2(db.get(), tail, -1, &statement, &rest) != SQLITE_OK)
                break;
            statements += statement != nullptr;
            sqlite3_finalize(statement);
            if (rest == tail)
                break;
            tail = rest;
        }
        several += statements > 1;
        EXPECT_GE(SqlStatementCount(text, syntax), statements) << Shown(text);
    }
    EXPECT_GT(several, 80);
}

} // namespace
