#pragma once
// Paths read from stored files may have been written on Windows. These
// helpers turn them into paths of this system: '\' and '/' both separate
// (a run of them is one separator), a drive letter is dropped, and a name
// that does not exist exactly is looked up without regard to case.
// Paths are always written with '/'.
#include <string>
#include <string_view>

// True for "C:" followed by anything (a Windows drive letter).
bool PathHasDriveLetter(std::string_view path);

// The path with separators made '/', runs of separators collapsed and a
// leading drive letter dropped ("C:\Data\\a.shp" -> "/Data/a.shp",
// "C:a.shp" -> "a.shp"). Nothing else changes; the path is not resolved.
std::string PathFromStored(std::string_view stored);

bool PathIsAbsolute(std::string_view path);

// "." and ".." folded away lexically ("/a/./b/../c" -> "/a/c"); ".." above
// the root stays at the root; a relative path keeps its leading "..".
std::string PathLexicallyNormal(std::string_view path);

// `path` read relative to the folder `base` (itself made absolute against
// the current folder), normalised; an absolute path ignores base.
std::string PathJoinAbsolute(std::string_view base, std::string_view path);

// The path of an existing file or folder that matches `path` when each name
// is compared without regard to case (Unicode-aware); `path` itself when it
// exists or when no match is found. When several names match, the first
// in byte order wins.
std::string PathResolveCase(const std::string& path);

// True when the file system holds a file or folder at exactly this path.
bool PathExistsExactly(const std::string& path);

// `path` (absolute, or relative to base) as it stands, normalised, when a
// file or folder exists there exactly, or when the file does not exist
// either way but its folder does exactly and its own name does not read as
// a Windows path (a file about to be made); else the empty text.
std::string PathExact(std::string_view base, std::string_view path);

// PathExact when that names something; else PathFromStored, made absolute
// against base (when relative) and looked up with PathResolveCase.
std::string PathOpenStored(std::string_view base, std::string_view stored);

// The folder part of a path including its trailing '/', or "" when the path
// has no folder part.
std::string PathFolder(std::string_view path);
// The name after the last separator ('/' or '\').
std::string PathFileName(std::string_view path);
// The extension with its full stop (".shp"), or "" when the name has none.
std::string PathExtension(std::string_view path);
