#pragma once
// What a PostgreSQL login may do beyond the reach of the read-only
// transaction a report's query runs in. Some functions act on the server
// itself, not on the transaction: they write and read the server's files
// (lo_export, pg_read_file, COPY ... TO PROGRAM), signal other connections
// (pg_terminate_backend) or reach other sessions, and a rollback undoes
// none of it. A login that may call them reads a layer only from a table
// named alone, which runs no code of the query's author.
#include <string>

class OdbcConnection;

// Why the connection's login may change the server whatever the
// transaction (a superuser, or a member of a role that writes or reads the
// server's files, runs its programs or signals other connections), as the
// user reads it; empty when it may not. The server answers for its roles.
std::string PowodUprawnienSerwera(OdbcConnection& polaczenie);

// The query, when it only reads a whole table named alone ("SELECT * FROM
// name" or "TABLE name") and the server finds an ordinary table of that
// name with no row security (whose policies would run their author's
// functions), written again from the server's catalogue as
// "SELECT * FROM schema.table"; empty otherwise. The server reads the name.
std::string ZapytanieTabeliPoNazwie(OdbcConnection& polaczenie, const std::string& sql);
