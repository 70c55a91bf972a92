/*
 * Writes a login list and a configuration into a temporary folder, starts the pooler on them as
 * the server's account and waits until its socket file appears. Clients then reach the pooler
 * through that socket folder and kPort, while the pooler reaches the server through the server's
 * own socket folder. The server must therefore be running while the pooler is used.
 */
#include "harness/pgbouncer.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace harness {

namespace {

constexpr const char* kProgram = "/usr/sbin/pgbouncer";
// No TCP port is opened, since listen_addr is empty: the number only names the socket file,
// .s.PGSQL.6432.
constexpr int kPort = 6432;

} // namespace

Pgbouncer::Pgbouncer(const PostgresServer& server, const std::vector<std::string>& users)
    : psql_(server.PsqlPath()), socketDir_(dir_.file("socket")), log_(dir_.file("pgbouncer.log"))
{
    if (!std::filesystem::exists(kProgram))
        throw std::runtime_error(std::string("pgbouncer is not installed (") + kProgram + ")");
    // Under root the pooler runs as another account, which must be able to enter this folder and
    // read the files written here.
    chmod(dir_.path().c_str(), 0755);
    std::filesystem::create_directory(socketDir_);
    // The pooler creates its socket in this folder itself, so its account must own it.
    HandToServerAccount(socketDir_);
    const std::string usersFile = dir_.file("users.txt");
    {
        // The scope closes the file, so its lines are written out before the pooler reads them.
        std::ofstream out(usersFile);
        for (const std::string& user : users)
            out << '"' << user << "\" \"\"\n";
    }
    const std::string config = dir_.file("pgbouncer.ini");
    std::ofstream(config) << "[databases]\n"
                             "* = host="
                          << server.SocketDir()
                          << " port=5432\n"
                             "[pgbouncer]\n"
                             "listen_addr =\n"
                             "listen_port = "
                          << kPort << "\nunix_socket_dir = " << socketDir_
                          << "\n"
                             "auth_type = trust\n"
                             "auth_file = "
                          << usersFile
                          << "\n"
                             "pool_mode = transaction\n"
                             "default_pool_size = 5\n"
                             "min_pool_size = 0\n"
                             "max_client_conn = 100\n"
                             "server_reset_query =\n"
                             "ignore_startup_parameters = extra_float_digits,options,geqo,datestyle\n";
    pid_ = SpawnAsServerAccount({kProgram, config}, log_);
    const std::string socket = socketDir_ + "/.s.PGSQL." + std::to_string(kPort);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(socket)) {
        int status = 0;
        // WNOHANG answers 0 while the pooler runs, so an early exit is reported at once and not
        // after 20 seconds.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("pgbouncer did not start:\n" + Log());
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("pgbouncer did not listen:\n" + Log());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Pgbouncer::~Pgbouncer()
{
    if (pid_ <= 0)
        return;
    // An immediate shutdown: its links close, the server's sessions end.
    kill(pid_, SIGTERM);
    // Waiting here means the process has ended before the member dir_ is destroyed.
    int status = 0;
    waitpid(pid_, &status, 0);
}

std::string Pgbouncer::OdbcConnectionString(const std::string& database) const
{
    // A server name that begins with a slash is taken as a socket folder.
    return "Driver=PostgreSQL Unicode;Servername=" + socketDir_ + ";Port=" + std::to_string(kPort) +
           ";Database=" + database + ";";
}

std::string Pgbouncer::Psql(const std::string& sql, const std::string& database, const std::string& user) const
{
    std::string out, err;
    const int rc = Run(ShellQuote(psql_) + " -X -q -At -v ON_ERROR_STOP=1 -h " + ShellQuote(socketDir_) + " -p " +
                           std::to_string(kPort) + " -U " + ShellQuote(user) + " -d " + ShellQuote(database) + " -c " +
                           ShellQuote(sql),
                       &out, &err);
    if (rc != 0)
        throw std::runtime_error("psql failed: " + err);
    return out;
}

std::string Pgbouncer::Log() const
{
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace harness
