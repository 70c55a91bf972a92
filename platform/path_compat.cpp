/*
 * Maps paths stored in Windows form onto the files of a case-sensitive file system. A path is
 * first tried exactly as given; failing that, its drive letter is dropped, its separators become
 * '/', it is joined to the base folder, and names that are missing are matched without regard to
 * case. Joining and normalising work on the text alone, apart from asking for the current folder,
 * while the exact and case-matching steps look at the disk.
 */
#include "platform/path_compat.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/text.h"

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool Exists(const std::string& path)
{
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string CurrentDir()
{
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        // Only a buffer that is too small is worth another try. Other errors, or a buffer already
        // past 1 MB, fall back to the root, so the result is never empty.
        if (errno != ERANGE || buf.size() > (1u << 20))
            return "/";
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

} // namespace

bool PathHasDriveLetter(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string PathFromStored(std::string_view stored)
{
    // Only the two characters of the drive go: "C:\Data\\a.txt" becomes "/Data/a.txt", while
    // "C:a.txt" becomes the relative "a.txt".
    if (PathHasDriveLetter(stored))
        stored.remove_prefix(2);
    std::string out;
    out.reserve(stored.size());
    for (char c : stored) {
        if (IsSep(c)) {
            if (out.empty() || out.back() != '/')
                out.push_back('/');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool PathIsAbsolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

// Resolves "." and ".." on the text without asking the disk, so a ".." after a symbolic link
// removes the link's name. "/a/./b/../c/" becomes "/a/c/", keeping its final slash.
std::string PathLexicallyNormal(std::string_view path)
{
    bool absolute = PathIsAbsolute(path);
    bool trailing = !path.empty() && path.back() == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
            // skip
        } else if (part == "..") {
            // A ".." removes the name before it. With none left it is dropped at the root but kept
            // in a relative path, so "../../a" stays as it is.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            out.push_back('/');
        out.append(parts[k]);
    }
    if (trailing && !parts.empty())
        out.push_back('/');
    // A relative path whose names cancel out, such as "a/..", becomes "." rather than an empty
    // string.
    if (out.empty())
        out = absolute ? "/" : ".";
    return out;
}

std::string PathJoinAbsolute(std::string_view base, std::string_view path)
{
    if (PathIsAbsolute(path))
        return PathLexicallyNormal(path);
    std::string b(base);
    // A relative or empty base is taken from the current folder, so the result is absolute in
    // every case.
    if (!PathIsAbsolute(b))
        b = CurrentDir() + (b.empty() ? "" : "/" + b);
    return PathLexicallyNormal(b + "/" + std::string(path));
}

std::string PathResolveCase(const std::string& path)
{
    if (path.empty() || Exists(path))
        return path;
    // Walk the names from the root (or the current folder), keeping every
    // prefix that exists and matching each missing name without case.
    std::string resolved = PathIsAbsolute(path) ? "/" : "";
    size_t i = PathIsAbsolute(path) ? 1 : 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string name = path.substr(i, j - i);
        i = j + 1;
        if (name.empty())
            continue;
        std::string candidate = resolved + name;
        // A name that exists as written wins over other spellings, and the folder is listed only
        // when it does not. "." and ".." are carried over unchanged.
        if (name != "." && name != ".." && !Exists(candidate)) {
            DIR* dir = ::opendir(resolved.empty() ? "." : resolved.c_str());
            if (!dir)
                return path;
            std::vector<std::string> matches;
            while (dirent* e = ::readdir(dir)) {
                std::string_view entry(e->d_name);
                if (entry != "." && entry != ".." && Utf8SameText(entry, name))
                    matches.emplace_back(entry);
            }
            ::closedir(dir);
            // One name without a match gives back the caller's path untouched, not a
            // half-corrected one.
            if (matches.empty())
                return path;
            // readdir has no fixed order, so sorting makes the choice repeatable: for "data",
            // "DATA" is taken before "Data".
            std::sort(matches.begin(), matches.end());
            candidate = resolved + matches.front();
        }
        resolved = candidate;
        if (j < path.size())
            resolved.push_back('/');
    }
    return resolved;
}

bool PathExistsExactly(const std::string& path) { return !path.empty() && Exists(path); }

// Returns the absolute path when the text is to be taken literally, and an empty string when it
// should be read as a stored path. The order matters: an existing literal file comes first, then
// an existing stored reading, and only then a literal name for a new file.
std::string PathExact(std::string_view base, std::string_view path)
{
    if (path.empty())
        return {};
    const std::string exact = PathJoinAbsolute(base, path);
    if (Exists(exact))
        return exact;
    // Read as a stored path it names something: that reading wins.
    std::string stored = PathFromStored(path);
    if (!PathIsAbsolute(stored))
        stored = PathJoinAbsolute(PathFromStored(base), stored);
    // PathResolveCase gives back its input when nothing matches, so its result must still be
    // tested for existence.
    if (Exists(PathResolveCase(stored)))
        return {};
    // A new file: its own name must not read as a Windows path, its folder
    // must exist as it stands.
    const size_t slash = exact.rfind('/');
    const std::string folder = exact.substr(0, slash + 1), name = exact.substr(slash + 1);
    if (name.empty() || name.find('\\') != std::string::npos || PathHasDriveLetter(name))
        return {};
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? exact : std::string();
}

std::string PathOpenStored(std::string_view base, std::string_view stored)
{
    if (std::string exact = PathExact(base, stored); !exact.empty())
        return exact;
    std::string p = PathFromStored(stored);
    if (!PathIsAbsolute(p))
        p = PathJoinAbsolute(PathFromStored(base), p);
    // The result may name a file that does not exist, so the caller still has to handle a failed
    // open.
    return PathResolveCase(p);
}

std::string PathFolder(std::string_view path)
{
    size_t k = path.find_last_of("/\\");
    // The separator stays on the folder, so folder and file name put together give the path again.
    return k == std::string_view::npos ? std::string() : std::string(path.substr(0, k + 1));
}

std::string PathFileName(std::string_view path)
{
    size_t k = path.find_last_of("/\\");
    return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

std::string PathExtension(std::string_view path)
{
    // Looking only at the file name keeps a dot in a folder out of it: "a.b/c" has no extension.
    // The dot is part of the result, and ".ini" is all extension.
    std::string name = PathFileName(path);
    size_t k = name.rfind('.');
    return k == std::string::npos ? std::string() : name.substr(k);
}
