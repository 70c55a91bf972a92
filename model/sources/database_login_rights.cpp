/*
 * Asks a PostgreSQL server two independent questions, each with one catalogue query: whether the
 * login reaches beyond a transaction, answered by a Polish sentence, and whether a query merely
 * reads a whole table, answered by a query rebuilt from catalogue names. An empty text is the "no"
 * of both. No state is kept between the calls.
 */
#include "model/sources/database_login_rights.h"

#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_statement.h"

#include <regex>

std::string PowodUprawnienSerwera(OdbcConnection& polaczenie)
{
    // Membership of any depth counts, inherited or not: the login may take
    // the role with SET ROLE inside its query.
    const OdbcResult r = polaczenie.Query(
        "SELECT CASE WHEN r.rolsuper THEN 'superuser' "
        "WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_roles s WHERE s.rolsuper AND "
        "pg_catalog.pg_has_role(session_user, s.oid, 'MEMBER')) THEN 'superuser-role' "
        "WHEN pg_catalog.pg_has_role(session_user, 'pg_write_server_files', 'MEMBER') THEN 'pg_write_server_files' "
        "WHEN pg_catalog.pg_has_role(session_user, 'pg_read_server_files', 'MEMBER') THEN 'pg_read_server_files' "
        "WHEN pg_catalog.pg_has_role(session_user, 'pg_execute_server_program', 'MEMBER') "
        "THEN 'pg_execute_server_program' "
        "WHEN pg_catalog.pg_has_role(session_user, 'pg_signal_backend', 'MEMBER') THEN 'pg_signal_backend' "
        "ELSE '' END, session_user::text FROM pg_catalog.pg_roles r WHERE r.rolname = session_user");
    // Without exactly one row the roles are unknown, and that is returned as a reason too, so an
    // empty answer comes only from a row that was read.
    if (r.RecordCount() != 1 || r.Rows[0].size() != 2)
        return "Użytkownik bazy danych nie został odnaleziony wśród ról serwera i nie wiadomo, czy może zmieniać "
               "serwer";
    const std::string powod = r.Rows[0][0].AsString();
    const std::string login = "Użytkownik bazy danych \"" + r.Rows[0][1].AsString() + "\" ";
    if (powod.empty())
        return {};
    if (powod == "superuser")
        return login + "jest superużytkownikiem serwera";
    if (powod == "superuser-role")
        return login + "może przyjąć rolę superużytkownika serwera";
    // CASE stops at its first match, so a login in several roles is told of one. The last branch
    // is pg_signal_backend, the one value left here.
    const char* co = powod == "pg_write_server_files"       ? "zapisuje pliki na serwerze"
                     : powod == "pg_read_server_files"      ? "czyta pliki serwera"
                     : powod == "pg_execute_server_program" ? "uruchamia programy na serwerze"
                                                            : "przerywa połączenia innych użytkowników";
    return login + "należy do roli " + powod + ", która " + co;
}

std::string ZapytanieTabeliPoNazwie(OdbcConnection& polaczenie, const std::string& sql)
{
    // "table drogi " gives "drogi". "table drogi WHERE x" matches as well, with "drogi WHERE x" as
    // the name, and is left for to_regclass to turn down.
    static const std::regex ksztalt(R"(^\s*(?:select\s+\*\s+from|table)\s+(\S[\s\S]*?)\s*$)", std::regex::icase);
    std::smatch m;
    if (!std::regex_match(sql, m, ksztalt))
        return {};
    try {
        // to_regclass reads a name only; anything else is no table of it.
        const OdbcResult r = polaczenie.Query(
            "SELECT 'SELECT * FROM ' || pg_catalog.format('%I.%I', n.nspname, c.relname) "
            "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.oid = pg_catalog.to_regclass(?) AND c.relkind IN ('r', 'p') AND NOT c.relrowsecurity",
            {Variant(m[1].str())});
        // to_regclass gives NULL for an unknown name, which equals no oid, so no row comes back.
        return r.RecordCount() == 1 ? r.Rows[0][0].AsString() : std::string();
    } catch (const EOdbcError&) {
        return {};
    }
}
