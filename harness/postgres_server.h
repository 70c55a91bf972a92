#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// A throwaway PostgreSQL server for the tests and benchmarks that need a
// real client-server database: a fresh cluster in a temporary folder,
// listening on a Unix socket only, run as "nobody" when run as root. It
// belongs to the process that started it: the server gets SIGQUIT when the
// process ends, even by a crash, so no server outlives its tests.
//
//   PostgresServer& pg = PostgresServer::Shared();   // started on first use
//   std::string db = pg.CreateDatabase();
//   OdbcConnection c;
//   c.Open(pg.OdbcConnectionString(db) + "Uid=postgres;");
//   pg.Psql("SELECT count(*) FROM t", db)            // an independent reader
#include "harness/commands.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

class PostgresServer {
public:
    // The process's server, started on the first call. A server that cannot
    // start raises std::runtime_error with its log, so its tests fail.
    static PostgresServer& Shared();

    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Stops the server at once (as a crash of the server would); a second
    // call does nothing.
    void Stop();
    // Restarts the server as its administrator would (a fast shutdown,
    // which ends every session, then a start on the same data): every
    // connection is gone, every committed change stays. (A crash would
    // lose the last commits: they are not waited for.)
    void Restart();
    bool Running() const { return pid_ > 0; }
    // The postmaster's process (-1 when stopped).
    pid_t Pid() const { return pid_; }

    const std::string& SocketDir() const { return socketDir_; }
    // The psql of the server's own version.
    std::string PsqlPath() const { return bin_ + "/psql"; }
    // A fresh, empty database; its name.
    std::string CreateDatabase();
    // The ODBC connection string of a database, without a user: append
    // "Uid=...;Pwd=...;". "postgres" is an ordinary login that needs no
    // password and owns the test databases and what psql makes in them.
    std::string OdbcConnectionString(const std::string& database) const;
    // The superuser, psql's login.
    static constexpr const char* kSuperuser = "gevra_admin";
    // Runs SQL through psql as the superuser; answers its unaligned,
    // tuples-only output. Raises std::runtime_error with psql's message
    // when the SQL fails.
    std::string Psql(const std::string& sql, const std::string& database = "postgres") const;
    // The server's log so far.
    std::string Log() const;

private:
    // Starts the postmaster and waits until it accepts connections.
    void Start();

    std::unique_ptr<TempDir> dir_;
    std::string bin_;
    std::string dataDir_;
    std::string socketDir_;
    std::string logFile_;
    pid_t pid_ = -1;
    int databases_ = 0;
};

// Starts a program as the server's account (nobody when run as root), its
// output appended to `log`; it gets SIGQUIT when this process ends.
pid_t SpawnAsServerAccount(const std::vector<std::string>& args, const std::string& log);
// Hands a file or folder to that account; nothing when not run as root.
void HandToServerAccount(const std::string& path);

} // namespace harness
