// The connection-text guard against the driver manager and the drivers:
// thousands of generated texts (keys given twice, in other case, with
// blanks or under a synonym; braces, doubled braces, braces not closed;
// ';' and '=' inside values; parts without '=') go to the guard, and each
// text it accepts goes to unixODBC with two recording drivers registered in
// a temporary odbcinst.ini, one reading texts as PostgreSQL's driver does
// and one as SQLite's (fixtures/recording_driver.c). The driver that
// unixODBC loads must be the one the guard judged, and the attributes it
// reads must be the ones the guard judged, no more.
#include "kernel/odbc/connection_keys.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kernel/odbc/odbc_connection.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace {

std::string BesideTests(const std::string& name)
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// A recording driver as the test reaches it: the driver manager loads the
// same file, so the test's handle sees what the driver recorded.
class Recorder {
public:
    explicit Recorder(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_)
            return;
        connects_ = reinterpret_cast<int (*)()>(dlsym(handle_, "gevra_recording_connects"));
        pairs_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "gevra_recording_pairs"));
    }
    ~Recorder()
    {
        if (handle_)
            dlclose(handle_);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Loaded() const { return connects_ && pairs_; }
    int Connects() const { return connects_(); }
    // The attributes the driver read at its last connect, in its order.
    OdbcAttributeList Read() const
    {
        OdbcAttributeList out;
        const std::string all = pairs_();
        size_t at = 0;
        while (at < all.size()) {
            const size_t end = all.find('\x1e', at);
            const std::string pair = all.substr(at, end - at);
            const size_t split = pair.find('\x1f');
            out.emplace_back(pair.substr(0, split), pair.substr(split + 1));
            at = end + 1;
        }
        return out;
    }

private:
    void* handle_;
    int (*connects_)() = nullptr;
    const char* (*pairs_)() = nullptr;
};

// Texts of one to five parts. Most begin by naming a driver, so that a fair
// share of them pass the guard; every part may be bent in one of the ways
// the readers of a text disagree on.
class Texts {
public:
    Texts(unsigned seed, std::vector<std::string> files) : random_(seed), files_(std::move(files)) {}

    std::string Next()
    {
        std::string text = Pick(10) < 7 ? SourcePart() : Part();
        for (int n = Pick(5); n > 0; --n)
            text += Separator() + Part();
        if (Pick(3) == 0)
            text += ";";
        return text;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    template <size_t N>
    std::string One(const char* const (&items)[N])
    {
        return items[Pick(static_cast<int>(N))];
    }

    std::string Separator()
    {
        static const char* const kSeparators[] = {";", ";", ";", ";", ";", ";;", " ; ", "; ", ""};
        return One(kSeparators);
    }

    // A value as it may stand in a text: plain, in braces with '}' doubled,
    // in braces as it stands, or with a blank before the brace.
    std::string Written(const std::string& raw)
    {
        switch (Pick(6)) {
        case 0:
        case 1: {
            std::string out = "{";
            for (char c : raw)
                out += c == '}' ? std::string("}}") : std::string(1, c);
            return out + "}";
        }
        case 2: return "{" + raw + "}";
        case 3: return " {" + raw + "}";
        default: return raw;
        }
    }

    std::string Value()
    {
        static const char* const kValues[] = {"v",    "a;b",  "a=b", "a}b",  "{a", "}", " a ",     "",
                                              "5432", "a+b%41", "x;LoadExt=/tmp/x.so", "\xC5\x82\xE2\x82\xAC", "a}}b"};
        return One(kValues);
    }

    std::string SourcePart()
    {
        static const char* const kDriverKeys[] = {"Driver", "driver", " DRIVER ", "Dri ver", "DRIVER"};
        static const char* const kDrivers[] = {"Rec Braces", "Rec Plain", "rec plain", "REC BRACES",
                                               " Rec Plain ", "Rec Nowhere", "/lib/x.so"};
        static const char* const kSourceKeys[] = {"DSN", "dsn", " Dsn", "FILEDSN"};
        static const char* const kSources[] = {"RecDsn", "recdsn", "BracesDsn", "Missing"};
        if (Pick(4) == 0)
            return One(kSourceKeys) + "=" + Written(One(kSources));
        return One(kDriverKeys) + "=" + Written(One(kDrivers));
    }

    std::string Part()
    {
        static const char* const kDatabaseKeys[] = {"Database", "DATABASE", " database ", "DBQ", "Data base"};
        static const char* const kPasswordKeys[] = {"PWD", "Password", "pwd ", "PASSWORD"};
        static const char* const kLoginKeys[] = {"UID", "Username", "User", "Server", "Servername", "Port"};
        static const char* const kOptionKeys[] = {"StepAPI", "Timeout", "Fetch",   "BoolsAsChar",
                                                  "LoadExt", "ConnSettings", "SAVEFILE"};
        static const char* const kJunk[] = {"abc", "=x", "{k}=v", "PWD={a;LoadExt=/tmp/x.so;}x"};
        switch (Pick(11)) {
        case 0:
        case 1: return SourcePart();
        case 2:
        case 3:
        case 4: {
            std::string file = files_[static_cast<size_t>(Pick(static_cast<int>(files_.size())))];
            return One(kDatabaseKeys) + "=" + Written(Pick(5) == 0 ? Value() : file);
        }
        case 5:
        case 6: return One(kPasswordKeys) + "=" + Written(Value());
        case 7:
        case 8: return One(kLoginKeys) + "=" + Written(Value());
        case 9: return One(kOptionKeys) + "=" + Written(Value());
        default: return One(kJunk);
        }
    }

    std::mt19937 random_;
    std::vector<std::string> files_;
};

bool SameAttributes(const OdbcAttributeList& a, const OdbcAttributeList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!AsciiSameText(a[i].first, b[i].first) || a[i].second != b[i].second)
            return false;
    return true;
}

std::string Shown(const OdbcAttributeList& attributes)
{
    std::string out;
    for (const auto& [key, value] : attributes)
        out += "[" + key + "]=[" + value + "] ";
    return out;
}

// The run itself, in a child process: the driver manager there reads only
// the temporary odbcinst.ini, and nothing it keeps reaches the other tests.
// Answers what went wrong, one line a text, and the number accepted.
std::string JudgeAndConnect(const testsupport::TempDir& dir, int& accepted)
{
    Recorder braces(dir.file("libgevra_recording_psqlodbc.so"));
    Recorder plain(dir.file("libgevra_recording_sqlite3odbc.so"));
    if (!braces.Loaded() || !plain.Loaded())
        return "the recording drivers do not load\n";
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Texts texts(93, {dir.file("a.db"), dir.file("b=c.db"), dir.file("d;LoadExt=e.db"), dir.file("missing.db"),
                     dir.file("f}g.db"), "gis"});
    std::string failures;
    int failed = 0;
    auto fail = [&](const std::string& text, const std::string& what) {
        if (++failed <= 20)
            failures += "\"" + text + "\": " + what + "\n";
    };
    for (int i = 0; i < 3000; ++i) {
        const std::string text = texts.Next();
        OdbcJudgedText judged;
        try {
            judged = OdbcJudgeConnectionText(text);
        } catch (const EOdbcError&) {
            continue;
        }
        ++accepted;
        const Recorder* loaded = judged.Kind == OdbcDriverKind::PostgreSQL ? &braces
                                 : judged.Kind == OdbcDriverKind::SQLite   ? &plain
                                                                           : nullptr;
        if (!loaded) {
            fail(text, "judged for no recording driver");
            continue;
        }
        const Recorder* other = loaded == &braces ? &plain : &braces;
        const int before = loaded->Connects();
        const int otherBefore = other->Connects();
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string copy = judged.Text;
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS,
                                              nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc))
            fail(text, "the driver manager did not connect " + judged.Text);
        else if (loaded->Connects() != before + 1 || other->Connects() != otherBefore)
            fail(text, "another driver was loaded for " + judged.Text);
        else if (!SameAttributes(loaded->Read(), judged.Attributes))
            fail(text, "the driver read " + Shown(loaded->Read()) + "where the guard judged " +
                           Shown(judged.Attributes));
        if (SQL_SUCCEEDED(rc))
            SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failed > 20)
        failures += std::to_string(failed - 20) + " more\n";
    return failures;
}

} // namespace

TEST(ConnectionTextDifferential, TheDriverLoadedAndWhatItReadsAreWhatTheGuardJudged)
{
    testsupport::TempDir dir;
    for (const char* mirror : {"psqlodbc", "sqlite3odbc"}) {
        const std::string name = std::string("libgevra_recording_") + mirror + ".so";
        ASSERT_TRUE(std::filesystem::exists(BesideTests(name))) << name;
        std::filesystem::copy_file(BesideTests(name), dir.file(name));
    }
    for (const char* file : {"a.db", "b=c.db", "d;LoadExt=e.db", "f}g.db"})
        testsupport::WriteFile(dir.file(file), "");
    testsupport::WriteFile(dir.file("odbcinst.ini"),
                           "[Rec Braces]\nDriver=" + dir.file("libgevra_recording_psqlodbc.so") +
                               "\n\n[Rec Plain]\nDriver=" + dir.file("libgevra_recording_sqlite3odbc.so") + "\n");
    testsupport::WriteFile(dir.file("odbc.ini"), "[RecDsn]\nDriver=Rec Plain\n\n[BracesDsn]\nDriver=Rec Braces\n");
    testsupport::WriteFile(dir.file("user.ini"), "");

    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        setenv("ODBCSYSINI", dir.path().c_str(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1); // a name in ODBCSYSINI
        setenv("ODBCINI", dir.file("user.ini").c_str(), 1);
        int accepted = 0;
        const std::string failures = JudgeAndConnect(dir, accepted);
        const std::string out = std::to_string(accepted) + "\n" + failures;
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = write(channel[1], out.data() + at, out.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        close(channel[1]);
        _exit(0);
    }
    close(channel[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof(buffer))) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run ended with status " << status << "\n"
                                                                 << out;
    const size_t line = out.find('\n');
    ASSERT_NE(line, std::string::npos) << out;
    const int accepted = std::stoi(out.substr(0, line));
    EXPECT_EQ(out.substr(line + 1), "");
    // The texts reach the guard's acceptance often enough to judge it.
    EXPECT_GT(accepted, 200);
}

// What the installed drivers are handed: the text written again under the
// names the driver reads, with only what it needs; what the readers of the
// text would read apart is refused, and so is a database file that is not
// there, which SQLite's driver would make.
TEST(ConnectionTextGuard, TextsAreWrittenAgainFromWhatWasJudged)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("a.db");
    testsupport::WriteFile(file, "");
    const std::pair<std::string, std::string> written[] = {
        {" driver ={sqlite3} ;DATABASE=" + file + ";PWD={x;LoadExt=/tmp/x.so};UID=u;StepAPI=0",
         "Driver=SQLite3;Database=" + file + ";StepAPI=0;"},
        {"Driver=PostgreSQL Unicode;Servername=/run/pg;Username=u;Password={a+b%41}}}",
         "Driver=PostgreSQL Unicode;Server=/run/pg;UID=u;PWD={a+b%41}}};"},
        {"Driver=FreeTDS;Servername=gis;ClientCharset=UTF-8;PWD={p;w}", "Driver=FreeTDS;Servername=gis;"
                                                                        "ClientCharset=UTF-8;PWD={p;w};"},
    };
    for (const auto& [text, expected] : written)
        EXPECT_EQ(OdbcGuardedConnectionString(text), expected) << text;

    const std::pair<std::string, std::string> refused[] = {
        {"Driver=SQLite3;DRIVER=SQLite3;Database=" + file, "Driver"},
        {"Driver=PostgreSQL Unicode;Driver=SQLite3;Database=" + file, "Driver"},
        {"FILEDSN=/tmp/x.dsn;Driver=SQLite3;Database=" + file, "FILEDSN"},
        {"Driver=PostgreSQL Unicode;UID=a;Username=b", "Username"},
        {"Driver=PostgreSQL Unicode;Server=a;Host=b", "Host"},
        {"Driver=SQLite3;Database=" + file + ";database=" + file, "database"},
        {"Driver=SQLite3;Database={" + file + ";LoadExt=/tmp/x.so}", "Database"},
        {"Driver=SQLite3;Database=" + file + ";Timeout=5=6", "Timeout"},
        {"Driver=SQLite3;abc;Database=" + file, "'='"},
        {"Driver=SQLite3;Database={" + file + "}x", "Database"},
        {"Driver=SQLite3;Database= {" + file + "}", "Database"},
        {"Driver=PostgreSQL Unicode;PWD=a}b", "PWD"},
        {"Driver=SQLite3;PWD={a", "klamrowych"},
        {"Database=" + file, "Driver"},
        {"Driver=SQLite3;Database=file:" + file, "file:"},
        {"Driver=SQLite3;Database=" + dir.file("b.db"), dir.file("b.db")},
        {"Driver=SQLite;Database=" + dir.file("b.db"), dir.file("b.db")}, // SQLite 2's driver
        {"Driver=SQLite3;Database=" + dir.path().string(), dir.path().string()},
        {"Driver=PostgreSQL Unicode;Database=gis;ConnSettings={DELETE FROM t}", "ConnSettings"},
        {"Driver=PostgreSQL Unicode;Database={a;b}", "Database"},
        {"DSN=NoSuchSource", "NoSuchSource"},
        // SQLite 2's driver reads its file from DBQ too.
        {"Driver=SQLite;DBQ=" + dir.file("b.db"), dir.file("b.db")},
        {"Driver=SQLite;DBQ=file:" + file, "file:"},
        // A value that could hold a password is named by its key alone.
        {"Driver={SQLite3;PWD=tajne1};Database=" + file, "Driver"},
        {"Driver={PostgreSQL Unicode;PWD=tajne2};Database=gis", "Driver"},
        {"DSN={NoSuchSource;PWD=tajne3}", "DSN"},
        {"DSN={PWD=tajne4}", "DSN"},
        {"Driver=PostgreSQL Unicode;Database=gis;PWD={tajne5};ConnSettings={tajne6}", "ConnSettings"},
        {"Driver=PostgreSQL Unicode;Database=gis;PWD=tajne7;PWD=tajne8", "PWD"},
    };
    for (const auto& [text, named] : refused) {
        try {
            OdbcGuardedConnectionString(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const EOdbcError& e) {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << text << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).find("DELETE"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("tajne"), std::string::npos) << e.what();
            EXPECT_EQ(e.SqlState(), "42000");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.db")));
    // A new raster store may make its file.
    EXPECT_EQ(OdbcGuardedConnectionString("Driver=SQLite3;Database=" + dir.file("b.db"), OdbcDatabaseFile::MayBeMade),
              "Driver=SQLite3;Database=" + dir.file("b.db") + ";");
}
