#pragma once
// Whole-file reading and safe replacement. A replaced file is written to a
// temporary name beside it, flushed to disk and renamed over the old one, so
// a failure at any point leaves the previous file intact.
#include <functional>
#include <string>
#include <string_view>

// The bytes of the file; false (with `error` set when given) when it cannot
// be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

// Writes the bytes to path + "~tmp", fsyncs it, renames it over `path` and
// fsyncs the folder. Returns false (with `error` set when given) and removes
// the temporary file when any step fails; the old file is then untouched,
// except that a folder that cannot be synced fails the replacement after
// the rename (it may not outlive a crash). A file that may not be written
// (read-only, as its mode says even to root) is refused before anything is.
bool ReplaceFileSafely(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// While one lives, ReplaceFileSafely puts files and folders on the disk
// through `sync` (0 or the system's error code) in place of fsync, so that
// a test can see how a failure is handled.
class DiskSyncOverride {
public:
    using Sync = std::function<int(const std::string& path, int fd)>;
    explicit DiskSyncOverride(Sync sync);
    ~DiskSyncOverride();
    DiskSyncOverride(const DiskSyncOverride&) = delete;
    DiskSyncOverride& operator=(const DiskSyncOverride&) = delete;

private:
    Sync previous_;
};
