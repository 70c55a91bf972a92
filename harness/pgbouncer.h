#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// A pgbouncer in transaction pooling mode in front of a throwaway
// PostgreSQL server, on a Unix socket of its own: it hands the server's
// processes from client to client between transactions, as a pooler of a
// real site does. It trusts the logins it knows and logs in to the server
// as them; it ends with its object, or with this process.
//
//   Pgbouncer pooler(PostgresServer::Shared(), {"postgres"});
//   c.Open(pooler.OdbcConnectionString(db) + "Uid=postgres;");
#include "harness/commands.h"
#include "harness/postgres_server.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

class Pgbouncer {
public:
    // `users`: the logins it lets through (with no password of its own).
    // A pooler that cannot start raises std::runtime_error with its log.
    Pgbouncer(const PostgresServer& server, const std::vector<std::string>& users);
    ~Pgbouncer();
    Pgbouncer(const Pgbouncer&) = delete;
    Pgbouncer& operator=(const Pgbouncer&) = delete;

    // As PostgresServer::OdbcConnectionString, through the pooler.
    std::string OdbcConnectionString(const std::string& database) const;
    // Runs SQL through psql via the pooler as `user`; psql's unaligned,
    // tuples-only output. Raises std::runtime_error with psql's message.
    std::string Psql(const std::string& sql, const std::string& database, const std::string& user) const;
    std::string Log() const;

private:
    TempDir dir_;
    std::string psql_;
    std::string socketDir_;
    std::string log_;
    pid_t pid_ = -1;
};

} // namespace harness
