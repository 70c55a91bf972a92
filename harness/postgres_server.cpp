/*
 * Builds and runs a PostgreSQL cluster in a temporary folder. The constructor finds the installed
 * programs, hands the folders to the server's account, runs initdb, writes access rules and
 * settings, starts the postmaster and then prepares roles through psql; each step needs what the
 * earlier ones left. A pid_ above zero marks a postmaster that still has to be stopped. Output of
 * initdb and the server gathers in one log, whose text goes into the start-up exceptions.
 */
#include "harness/postgres_server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harness {

namespace {

namespace fs = std::filesystem;

// The newest installed server's programs.
std::string BinDir()
{
    std::string best;
    std::error_code ec;
    // With the error code a missing folder gives an empty loop in place of an exception, so the
    // clearer message below is reached.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = entry.path() / "bin";
        if (fs::exists(bin / "postgres") && fs::exists(bin / "initdb")) {
            const std::string version = entry.path().filename().string();
            // Versions are compared as numbers, because as text "9" would beat "16". The version
            // of the best so far is read back from its path: /usr/lib/postgresql/16/bin gives 16.
            if (best.empty() || std::stoi(version) > std::stoi(fs::path(best).parent_path().filename().string()))
                best = bin.string();
        }
    }
    if (best.empty())
        throw std::runtime_error("PostgreSQL is not installed (/usr/lib/postgresql/*/bin)");
    return best;
}

struct Account {
    uid_t uid;
    gid_t gid;
};

// Root may not run the server: it runs as nobody then.
bool NeedsOtherUser(Account& account)
{
    // On false the account is left as it was, so callers may use it only after true.
    if (geteuid() != 0)
        return false;
    const passwd* pw = getpwnam("nobody");
    if (!pw)
        throw std::runtime_error("the tests run as root and there is no user nobody to run PostgreSQL");
    account = {pw->pw_uid, pw->pw_gid};
    return true;
}

// Starts a program with its output in the log, as the server's account,
// ending with this process. Everything the child needs is prepared before
// the fork: only async-signal-safe calls follow it.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log)
{
    // The pointers lead into the strings of args, which must stay unchanged until the fork. execv
    // wants non-const pointers but does not write through them.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // O_APPEND keeps earlier output when initdb, the server and its restarts write to the same
    // log. O_CLOEXEC drops this descriptor at execv, while the copies made by dup2 stay open as
    // the program's output.
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + log);
    Account account{};
    const bool other = NeedsOtherUser(account);
    if (other && fchown(fd, account.uid, account.gid) != 0) {
        close(fd);
        throw std::runtime_error("cannot hand " + log + " to nobody");
    }
    // Taken before the fork, for the child to compare with its own parent.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fd);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        // The groups go first: after setuid the process no longer has the right to change them.
        if (other && (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0))
            _exit(126);
        // Set after the change of user, which clears it.
        prctl(PR_SET_PDEATHSIG, SIGQUIT);
        // If the parent ended before prctl took effect, its death would send no signal. The child
        // then has another parent and quits by itself.
        if (getppid() != parent)
            _exit(125);
        // execv returns only when it fails. _exit leaves out the exit handlers and stream buffers
        // copied from the parent.
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fd);
    return pid;
}

int WaitFor(pid_t pid)
{
    // A wait broken off by a signal is taken up again.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gives 128 plus its number, as in a shell: SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Append(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::app);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

pid_t SpawnAsServerAccount(const std::vector<std::string>& args, const std::string& log) { return Spawn(args, log); }

void HandToServerAccount(const std::string& path)
{
    Account account{};
    if (NeedsOtherUser(account) && chown(path.c_str(), account.uid, account.gid) != 0)
        throw std::runtime_error("cannot hand " + path + " to nobody");
}

PostgresServer& PostgresServer::Shared()
{
    // Built once even when threads call together; if the constructor throws, the next call tries
    // again.
    static PostgresServer server;
    return server;
}

PostgresServer::PostgresServer() : dir_(std::make_unique<TempDir>())
{
    bin_ = BinDir();
    const std::string& bin = bin_;
    dataDir_ = dir_->file("data");
    socketDir_ = dir_->file("socket");
    logFile_ = dir_->file("server.log");
    fs::create_directory(dataDir_);
    fs::create_directory(socketDir_);
    // Others may pass through the folder but not list it, so that the server's account and clients
    // reach the folders inside by name.
    fs::permissions(dir_->path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    Account account{};
    if (NeedsOtherUser(account)) {
        for (const auto& d : {dataDir_, socketDir_})
            if (chown(d.c_str(), account.uid, account.gid) != 0)
                throw std::runtime_error("cannot hand " + d + " to nobody");
    }
    // PostgreSQL refuses to start on a data folder that is open to other users.
    fs::permissions(dataDir_, fs::perms::owner_all);

    // The fixed encoding and locale keep sorting and text the same on machines set up differently.
    const int init = WaitFor(Spawn({bin + "/initdb", "-D", dataDir_, "-U", kSuperuser, "-A", "trust", "-E", "UTF8",
                                    "--locale=C", "--no-sync", "--no-instructions"},
                                   logFile_));
    if (init != 0)
        throw std::runtime_error("initdb failed:\n" + Log());
    // Passwords are checked for every user but the superuser and the
    // tests' own login, so that the tests of logins meet a real check.
    std::ofstream(dataDir_ + "/pg_hba.conf", std::ios::trunc) << "local all " << kSuperuser
                                                              << " trust\n"
                                                                 "local all postgres trust\n"
                                                                 "local all all scram-sha-256\n";
    // Appended, so that initdb's settings stay; where a name stands twice, PostgreSQL takes the
    // last.
    Append(dataDir_ + "/postgresql.conf", "listen_addresses = ''\n"
                                          "unix_socket_directories = '" +
                                              socketDir_ +
                                              "'\n"
                                              "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                                              "max_connections = 30\nshared_buffers = 16MB\n"
                                              "max_wal_senders = 0\nwal_level = minimal\n");

    Start();
    // "postgres" is the login the tests connect with, an ordinary one (a
    // report's query over a superuser is refused): it owns every test
    // database and what the superuser's psql makes in them, as the owner
    // of a database does.
    Psql("CREATE ROLE postgres LOGIN; ALTER DATABASE postgres OWNER TO postgres;");
    // The ALTER run inside the function fires the trigger again; its command tag does not begin
    // with CREATE, so the second run finds nothing and the recursion ends.
    const std::string owner =
        "CREATE FUNCTION gevra_owner() RETURNS event_trigger LANGUAGE plpgsql AS $f$\n"
        "DECLARE o record;\n"
        "BEGIN\n"
        "  IF session_user <> '" + std::string(kSuperuser) + "' THEN RETURN; END IF;\n"
        "  FOR o IN SELECT * FROM pg_event_trigger_ddl_commands() WHERE object_type IN\n"
        "      ('table', 'view', 'materialized view', 'schema', 'sequence', 'function', 'procedure', 'type',\n"
        "       'domain', 'foreign table') AND command_tag LIKE 'CREATE%' LOOP\n"
        "    BEGIN\n"
        "      EXECUTE format('ALTER %s %s OWNER TO postgres', upper(o.object_type), o.object_identity);\n"
        "    EXCEPTION WHEN OTHERS THEN NULL; -- a serial's sequence goes with its table\n"
        "    END;\n"
        "  END LOOP;\n"
        "END $f$;\n"
        "CREATE EVENT TRIGGER gevra_owner ON ddl_command_end EXECUTE FUNCTION gevra_owner();";
    // An event trigger belongs to one database. The copy in template1 passes to the databases
    // CreateDatabase makes later, as CREATE DATABASE copies template1 by default.
    Psql(owner, "postgres");
    Psql(owner, "template1");
}

void PostgresServer::Start()
{
    pid_ = Spawn({bin_ + "/postgres", "-D", dataDir_}, logFile_);
    // The postmaster writes "ready" as the status line of its pid file once
    // it accepts connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("PostgreSQL did not start:\n" + Log());
        }
        std::ifstream pidFile(dataDir_ + "/postmaster.pid");
        std::string line;
        bool ready = false;
        // The last line read decides, as the status stands last in the file. A file that is
        // missing or still says "starting" leaves ready false.
        while (std::getline(pidFile, line))
            ready = line.rfind("ready", 0) == 0;
        if (ready)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            // Stopped before the throw, since no destructor runs for an object whose constructor
            // throws.
            Stop();
            throw std::runtime_error("PostgreSQL did not get ready:\n" + Log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PostgresServer::Restart()
{
    // After Stop this part is skipped, so Restart also brings a stopped server back on the same
    // data. Otherwise the old postmaster must be gone first, as two cannot share a data folder.
    if (pid_ > 0) {
        kill(pid_, SIGINT);
        WaitFor(pid_);
        pid_ = -1;
    }
    // The old pid file would say "ready" before the new server is.
    std::error_code ignored;
    fs::remove(dataDir_ + "/postmaster.pid", ignored);
    Start();
}

// Runs before the members are destroyed, so the server has ended when dir_ goes.
PostgresServer::~PostgresServer() { Stop(); }

void PostgresServer::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGQUIT);
    WaitFor(pid_);
    pid_ = -1;
}

std::string PostgresServer::CreateDatabase()
{
    // The counter rises first: the names are test1, test2 and so on within this server.
    const std::string name = "test" + std::to_string(++databases_);
    Psql("CREATE DATABASE " + name + " OWNER postgres STRATEGY FILE_COPY");
    return name;
}

std::string PostgresServer::OdbcConnectionString(const std::string& database) const
{
    return "Driver=PostgreSQL Unicode;Servername=" + socketDir_ + ";Port=5432;Database=" + database + ";";
}

std::string PostgresServer::Psql(const std::string& sql, const std::string& database) const
{
    std::string out, err;
    // -X keeps a user's own psqlrc from changing the output. Statements sent together in one -c
    // run as one transaction, so a command such as CREATE DATABASE, which refuses to run inside
    // one, has to be sent alone.
    const int rc = Run(ShellQuote(bin_ + "/psql") + " -X -q -At -v ON_ERROR_STOP=1 -h " + ShellQuote(socketDir_) +
                           " -U " + kSuperuser + " -d " + ShellQuote(database) + " -c " + ShellQuote(sql),
                       &out, &err);
    if (rc != 0)
        throw std::runtime_error("psql failed: " + err);
    return out;
}

std::string PostgresServer::Log() const
{
    // Read afresh on each call; a log that cannot be opened gives an empty string.
    std::ifstream in(logFile_);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace harness
