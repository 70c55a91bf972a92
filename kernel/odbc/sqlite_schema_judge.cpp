#include "kernel/odbc/sqlite_schema_judge.h"

#include "kernel/odbc/odbc_statement.h"
#include "kernel/odbc/sqlite_query_judge.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

using Kind = ESqliteQueryRefused::Kind;

constexpr const char kLoadSchema[] = "SELECT 1 FROM sqlite_schema";

std::string QuoteName(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

void StandIn(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_error(context, "a stand-in of the driver's function is never run", -1);
}

// A connection of the program's own to the file: the stand-ins are
// registered before anything reads the schema, `harmless` marks all but
// the one named by `unsafe` as SQLite's innocuous functions. Opened for
// writing, as SQLite reads no CHECK constraint of a file opened read-only;
// nothing runs on it (query_only), statements are only compiled.
Database OpenJudge(const std::string& file, const std::vector<std::string>& functions, int lockWaitMilliseconds,
                   bool deterministic, std::optional<std::string> unsafe = std::nullopt)
{
    if (file.empty() || file.front() != '/')
        throw ESqliteQueryRefused(Kind::CannotCheck, "not a full path: " + file);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK)
        throw ESqliteQueryRefused(Kind::CannotCheck, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(db.get(), std::max(0, lockWaitMilliseconds));
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // SQLite's rules differ by determinism: an index or a generated column
    // refuses a function that is not deterministic, and the schema's trust
    // is asked only of one that is, where a CHECK or a DEFAULT calls it.
    // The file is judged with stand-ins of each kind (SqliteJudgeSchema).
    for (const std::string& name : functions) {
        int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
        if (unsafe && name != *unsafe)
            flags |= SQLITE_INNOCUOUS;
        if (sqlite3_create_function_v2(db.get(), name.c_str(), -1, flags, nullptr, StandIn, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            throw ESqliteQueryRefused(Kind::CannotCheck, sqlite3_errmsg(db.get()));
    }
    sqlite3_exec(db.get(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    return db;
}

// SQLite's message when the text does not compile; none when it does.
std::optional<std::string> CompileError(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_OK)
        return std::nullopt;
    return std::string(sqlite3_errmsg(db));
}

// A trigger or view in which a driver's function was met by a compiled
// statement, as SQLite's authorizer names them.
struct Met {
    const std::vector<std::string>* functions = nullptr;
    std::string function;
    std::string within;
};

int NoteFunction(void* data, int action, const char*, const char* function, const char*, const char* within)
{
    auto& met = *static_cast<Met*>(data);
    if (action == SQLITE_FUNCTION && function && met.function.empty()) {
        for (const std::string& name : *met.functions)
            if (sqlite3_stricmp(name.c_str(), function) == 0) {
                met.function = name;
                met.within = within ? within : "";
            }
    }
    return SQLITE_OK;
}

struct SchemaObject {
    std::string type;
    std::string name;
};

class Judge {
public:
    Judge(std::string file, const std::vector<std::string>& functions, int lockWait, bool deterministic)
        : file_(std::move(file)), functions_(functions), lockWait_(lockWait), deterministic_(deterministic),
          db_(OpenJudge(file_, functions_, lockWait_, deterministic))
    {
    }

    void Run()
    {
        if (const auto error = CompileError(db_.get(), kLoadSchema))
            Refuse(kLoadSchema, *error, {});
        for (const SchemaObject& object : Objects(db_.get())) {
            // SQLite's own tables hold no expression of anyone's.
            if ((object.type != "table" && object.type != "view") || object.name.rfind("sqlite_", 0) == 0)
                continue;
            const std::string name = QuoteName(object.name);
            std::vector<std::string> statements = {"SELECT * FROM " + name, "INSERT INTO " + name + " DEFAULT VALUES",
                                                   "DELETE FROM " + name};
            if (const std::string set = EveryColumnSet(object.name); !set.empty())
                statements.push_back("UPDATE " + name + " SET " + set);
            for (const std::string& sql : statements) {
                Met met{&functions_, {}, {}};
                sqlite3_set_authorizer(db_.get(), NoteFunction, &met);
                const auto error = CompileError(db_.get(), sql);
                sqlite3_set_authorizer(db_.get(), nullptr, nullptr);
                if (error)
                    Refuse(sql, *error, met.within.empty() ? object : SchemaObject{Type(met.within), met.within});
            }
        }
    }

private:
    // The schema's objects as a connection whose stand-ins are all harmless
    // reads them (the judge's own may not read the schema at all).
    std::vector<SchemaObject> Objects(sqlite3* db) const
    {
        std::vector<SchemaObject> out;
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_schema ORDER BY rowid", -1, &raw, nullptr);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
        while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) {
            auto text = [&](int c) {
                const auto* t = sqlite3_column_text(stmt.get(), c);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            out.push_back({text(0), text(1)});
        }
        return out;
    }

    std::string Type(const std::string& name)
    {
        for (const SchemaObject& o : Objects(Control()))
            if (o.name == name)
                return o.type;
        return {};
    }

    // Every column a statement may set, each to itself: an update of them
    // all fires every trigger of the table and checks every constraint.
    std::string EveryColumnSet(const std::string& table) const
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db_.get(), "SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0", -1, &raw, nullptr);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
        std::string set;
        if (!stmt)
            return set;
        sqlite3_bind_text(stmt.get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(stmt.get(), 0);
            const std::string column = QuoteName(t ? reinterpret_cast<const char*>(t) : "");
            set += (set.empty() ? "" : ", ") + column + " = " + column;
        }
        return set;
    }

    sqlite3* Control()
    {
        // Deterministic, so that it compiles what any harmless function
        // may stand in.
        if (!control_)
            control_ = OpenJudge(file_, functions_, lockWait_, true, std::string());
        return control_.get();
    }

    // The statement failed on the judge's connection: refused when the same
    // statement compiles where the stand-ins are harmless, so that only
    // what a driver's function makes of it counts (a view of a module
    // SQLite lacks fails on both).
    void Refuse(const std::string& sql, const std::string& error, SchemaObject object)
    {
        if (const auto control = CompileError(Control(), sql)) {
            // A schema not read (a file locked past the wait, or no
            // database) is a schema not judged.
            if (sql == kLoadSchema)
                throw ESqliteQueryRefused(Kind::CannotCheck, *control);
            return;
        }
        std::string function;
        for (const std::string& name : functions_) {
            const Database one = OpenJudge(file_, functions_, lockWait_, deterministic_, name);
            if (CompileError(one.get(), sql)) {
                function = name;
                break;
            }
        }
        // SQLite names the object whose schema failed to load in its own
        // words: the longest name of the schema it holds there.
        if (object.name.empty()) {
            const std::string lead = "malformed database schema (";
            for (const SchemaObject& o : Objects(Control()))
                if (error.rfind(lead + o.name + ")", 0) == 0 && o.name.size() >= object.name.size())
                    object = o;
        }
        throw ESqliteSchemaRefused(object.name, object.type, function, error);
    }

    std::string file_;
    const std::vector<std::string>& functions_;
    int lockWait_;
    bool deterministic_;
    Database db_;
    Database control_;
};

} // namespace

ESqliteSchemaRefused::ESqliteSchemaRefused(std::string object, std::string kind, std::string function,
                                           std::string sqliteText)
    : EOdbcError("The database's schema calls a function of SQLite's driver (" +
                     (kind.empty() ? std::string() : kind + " ") + object + ", " + function + "): " + sqliteText,
                 "42000", 0),
      object_(std::move(object)), kind_(std::move(kind)), function_(std::move(function))
{
}

void ESqliteSchemaRefused::MarkChangedAfterOpen() noexcept { changedAfterOpen_ = true; }

std::vector<std::string> SqliteDriverFunctions(OdbcConnection& connection)
{
    const char* list = "SELECT DISTINCT name FROM pragma_function_list ORDER BY name";
    std::vector<std::string> bare;
    {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
        const Database db(raw);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db.get(), list, -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            bare.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    std::vector<std::string> added;
    for (const auto& row : connection.Query(list).Rows)
        if (!row.empty() && !row[0].IsNull()) {
            const std::string name = row[0].AsString();
            if (!std::binary_search(bare.begin(), bare.end(), name))
                added.push_back(name);
        }
    return added;
}

void SqliteJudgeSchema(const std::string& file, const std::vector<std::string>& functions, int lockWaitMilliseconds)
{
    if (functions.empty())
        return;
    for (const bool deterministic : {true, false})
        Judge(file, functions, lockWaitMilliseconds, deterministic).Run();
}

void SqliteJudgeSchema(OdbcConnection& connection)
{
    const std::string file = SqliteMainFile(connection);
    if (file.empty())
        return;
    SqliteJudgeSchema(file, SqliteDriverFunctions(connection), connection.Limits().LockWaitMilliseconds);
}

void SqliteSchemaWatch::Start(OdbcConnection& connection)
{
    file_ = SqliteMainFile(connection);
    functions_.clear();
    if (!file_.empty())
        functions_ = SqliteDriverFunctions(connection);
    judged_.clear();
    judgedOnce_ = false;
}

void SqliteSchemaWatch::JudgeIfChanged(const std::string& version, int lockWaitMilliseconds)
{
    if (!Watching() || (judgedOnce_ && version == judged_))
        return;
    try {
        SqliteJudgeSchema(file_, functions_, lockWaitMilliseconds);
    } catch (ESqliteSchemaRefused& e) {
        if (judgedOnce_)
            e.MarkChangedAfterOpen();
        throw;
    }
    judged_ = version;
    judgedOnce_ = true;
}
