/*
 * Turns stored layer and configuration paths into file system paths, answers questions about the
 * files behind them, and manages the process's current folder. Lookups of existing names pass
 * through Resolved, which StatPath uses for the existence and age tests. GisPathRelative makes
 * both of its arguments absolute first, so that it compares like with like. The current folder
 * belongs to the whole process, so the functions that switch it or ask for it share one recursive
 * lock, and GisEnterFileFolder keeps that lock until GisLeaveFileFolder releases it.
 */
#include "kernel/gis_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "kernel/gis_storage.h"
#include "platform/path_compat.h"
#include "platform/text.h"

namespace {

// Serialises every change of the process's current folder, and every
// reading of it while a path is expanded.
std::recursive_mutex& FolderLock()
{
    // Built on first use, so it is ready even for a caller running during static initialisation.
    // It must be recursive: GisExpandFileName and GisEnterFileFolder hold it while calling
    // GisGetCurrentDir, which takes it again.
    static std::recursive_mutex lock;
    return lock;
}

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

bool Untouchable(std::string_view path)
{
    // The descriptor test comes last because it may have to unescape and split the whole text.
    return path.find("://") != std::string_view::npos || path.find('\r') != std::string_view::npos ||
           GisIsStorageDescriptor(path);
}

// A name that exists as it stands is taken so (it may hold a '\'); else the
// path is read as a stored Windows one.
std::string Resolved(std::string_view path)
{
    const std::string exact(path);
    return PathExistsExactly(exact) ? exact : PathResolveCase(PathFromStored(path));
}

bool StatPath(std::string_view path, struct stat& st)
{
    if (path.empty())
        return false;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(Resolved(path).c_str(), &st) == 0;
}

} // namespace

std::string GisPathWithoutExt(std::string_view path)
{
    std::string_view p = TrimView(path);
    size_t dot = p.rfind('.');
    size_t delim = p.find_last_of("/\\:");
    // A full stop before the last delimiter belongs to a folder name: "a.b/c" comes back whole,
    // while "a.b/c.shp" gives "a.b/c".
    if (dot == std::string_view::npos || (delim != std::string_view::npos && dot < delim))
        return std::string(p);
    return std::string(p.substr(0, dot));
}

std::string GisPathAbsolute(std::string_view base, std::string_view path)
{
    if (path.empty() || Untouchable(path))
        return std::string(path);
    std::string_view head = path, rest;
    size_t q = path.find('?');
    if (q != std::string_view::npos) {
        head = path.substr(0, q);
        // The suffix includes the '?' itself and is cut to 4096 characters; only the part before
        // it is resolved as a file name.
        rest = path.substr(q, 4096);
    }
    // The name is tried exactly as written before any Windows conversion, since a real file name
    // may hold a '\'. An empty result from PathExact means falling through to the converted
    // reading below.
    if (PathIsAbsolute(head) || PathExistsExactly(std::string(base)))
        if (std::string exact = PathExact(base, head); !exact.empty())
            return exact + std::string(rest);
    std::string p = PathFromStored(head);
    if (!PathIsAbsolute(p)) {
        std::string folder = base.empty() ? std::string() : Resolved(base);
        struct stat st;
        std::lock_guard<std::recursive_mutex> lock(FolderLock());
        // A missing base, or one that is no folder, is replaced by the current folder. The lock is
        // already held here, so another thread cannot switch folders through this code before the
        // path is joined.
        if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            folder = GisGetCurrentDir();
        p = PathJoinAbsolute(folder, p);
    } else {
        p = PathLexicallyNormal(p);
    }
    return PathResolveCase(p) + std::string(rest);
}

std::string GisPathRelative(std::string_view base, std::string_view path)
{
    if (Untouchable(path))
        return std::string(path);
    std::string b = GisPathAbsolute("", base);
    // The closing delimiter lets the base's own last folder count as shared: base "/a/b" and path
    // "/a/b/c.shp" have "/a/b/" in common, which leaves "c.shp".
    if (!b.empty() && !IsDelimiter(b.back()))
        b.push_back('/');
    std::string p = GisPathAbsolute("", path);
    size_t n = std::min(b.size(), p.size());
    size_t lastDelim = 0; // one past the last common delimiter; 0 for none
    bool onlyDelims = false;
    for (size_t i = 0; i < n && b[i] == p[i]; ++i) {
        if (IsDelimiter(b[i])) {
            lastDelim = i + 1;
            if (i == 0)
                onlyDelims = true;
        } else {
            onlyDelims = false;
        }
    }
    // With "/home/" and "/data/x" only the leading '/' matches, so the absolute path is returned
    // instead of a climb through the root.
    if (onlyDelims || lastDelim == 0)
        return p;
    std::string out;
    // Each delimiter left in the base is one folder to climb. Base "/a/b/c/" and path "/a/d/x.shp"
    // share "/a/", the rest "b/c/" holds two delimiters, and the result is "../../d/x.shp".
    for (size_t i = lastDelim; i < b.size(); ++i)
        if (IsDelimiter(b[i]))
            out += "../";
    return out + p.substr(lastDelim);
}

std::string GisNameFromPath(std::string_view path)
{
    std::string name = PathFileName(TrimView(path));
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return Trim(name);
}

std::string GisBackupFileName(std::string_view path)
{
    std::string ext = PathExtension(path);
    if (ext.empty())
        return std::string(path) + ".~";
    return GisPathWithoutExt(path) + ".~" + ext.substr(1);
}

std::string GisTempFileName(std::string_view path) { return std::string(path) + "~tmp"; }

double GisFileAge(std::string_view path)
{
    struct stat st;
    if (!StatPath(path, st))
        return -1;
    std::time_t t = st.st_mtim.tv_sec;
    std::tm local;
    if (!localtime_r(&t, &local))
        return -1;
    // Local civil time to days since 1899-12-30.
    long long y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
    // January and February are counted with the previous year, so the leap day falls at the end of
    // the year and needs no special case in the day sums.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the count to days since 1970-01-01 and 25569 moves it on to 1899-12-30. For
    // 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0 and the
    // result is 25569; noon that day is 25569.5.
    long long days = era * 146097 + doe - 719468 + 25569;
    double secs = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + st.st_mtim.tv_nsec / 1e9;
    return static_cast<double>(days) + secs / 86400.0;
}

std::string GisFileFolder(std::string_view path)
{
    if (!GisFileExists(path))
        return std::string();
    std::string folder = PathFolder(GisPathAbsolute("", path));
    return GisDirectoryExists(folder) ? folder : std::string();
}

bool GisDirectoryExists(std::string_view path)
{
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool GisFileExists(std::string_view path)
{
    struct stat st;
    // Whatever exists and is not a folder counts as a file, devices and pipes included.
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

std::string GisGetCurrentDir()
{
    std::lock_guard<std::recursive_mutex> lock(FolderLock());
    std::string buf(4096, '\0');
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        // ERANGE means the buffer was too short, so it is doubled and tried again. Another error,
        // or a buffer above 1 MiB that is still too short, gives "/", so the result is never
        // empty.
        if (errno != ERANGE || buf.size() > (1u << 20))
            return "/";
        buf.resize(buf.size() * 2);
    }
    // Cuts the string at the terminator; otherwise the path would carry the buffer's trailing zero
    // bytes.
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

bool GisSetCurrentDir(std::string_view path)
{
    if (path.empty())
        return false;
    std::lock_guard<std::recursive_mutex> lock(FolderLock());
    return ::chdir(Resolved(path).c_str()) == 0;
}

std::string GisExpandFileName(std::string_view path)
{
    std::lock_guard<std::recursive_mutex> lock(FolderLock());
    return PathJoinAbsolute(GisGetCurrentDir(), PathFromStored(path));
}

std::string GisEnterFileFolder(std::string_view path)
{
    std::string folder = GisFileFolder(path);
    if (folder.empty())
        return std::string();
    // Locked by hand because the lock has to outlive this call. On success it stays held, so each
    // non-empty result needs one GisLeaveFileFolder on the same thread.
    FolderLock().lock();
    std::string saved = GisGetCurrentDir();
    if (::chdir(folder.c_str()) != 0) {
        FolderLock().unlock();
        return std::string();
    }
    return saved;
}

void GisLeaveFileFolder(const std::string& saved)
{
    // An empty text means that GisEnterFileFolder failed and holds no lock, so unlocking here
    // would be an error. Callers can therefore pass its result on unchecked.
    if (saved.empty())
        return;
    // The previous folder may have gone meanwhile; the lock is released
    // either way so that no other thread waits for ever.
    [[maybe_unused]] int rc = ::chdir(saved.c_str());
    FolderLock().unlock();
}

std::string GisCommonFilesFolder()
{
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
    if (first.empty())
        first = "/usr/local/share";
    // A trailing '/' in the variable would otherwise be doubled: "/usr/share/:/opt" gives
    // "/usr/share/Orvemark".
    if (first.back() == '/')
        first.pop_back();
    return first + "/Orvemark";
}

std::string GisAddDbPrefix(std::string_view name) { return "db." + std::string(name); }

std::string GisRemoveDbPrefix(std::string_view name)
{
    if (!AsciiStartsWithNoCase(name, "db."))
        return std::string(name);
    std::string_view rest = name.substr(3);
    // At most 1024 characters, never cutting a UTF-8 sequence.
    size_t count = 0, i = 0;
    while (i < rest.size() && count < 1024) {
        ++i;
        // Bytes of the form 10xxxxxx continue a character, so they are taken along with its first
        // byte and a three-byte character counts once.
        while (i < rest.size() && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80)
            ++i;
        ++count;
    }
    return std::string(rest.substr(0, i));
}
