#pragma once
// Whole-file reading and safe replacement. A replaced file is written to a
// temporary name beside it, flushed to disk and renamed over the old one, so
// a failure at any point leaves the previous file intact.
#include <cstdint>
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
// With putOnDisk false the file is still replaced whole, but neither it nor
// the folder is synced: for files written again at will, which need not
// outlive a crash (the side files of an exported picture).
bool ReplaceFileSafely(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                       bool putOnDisk = true);

// The streaming form of ReplaceFileSafely, for files too large to hold in
// memory: bytes go to path + "~tmp" as they come, Commit() puts them on the
// disk and renames them over `path`. A writer destroyed without a
// successful Commit() removes its temporary file, so a failure at any point
// leaves neither the old file changed nor a partial file behind.
class TSafeFileWriter {
public:
    TSafeFileWriter() = default;
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // False (with the reason in Error()) when the file may not be written
    // or the temporary file cannot be created.
    bool Open(const std::string& path);
    // Whether Commit() syncs the file and its folder (on by default).
    void SetPutOnDisk(bool value) { putOnDisk_ = value; }
    // Appends; a failure is kept and reported by Commit() (and Ok()).
    void Write(std::string_view bytes);
    // Overwrites bytes already written (headers whose content is known only
    // at the end).
    void WriteAt(std::uint64_t offset, std::string_view bytes);
    std::uint64_t Position() const { return position_; }
    bool Ok() const { return error_.empty(); }
    // Writes what is buffered, puts it on the disk (when asked) and closes
    // the temporary file, which Commit() then only renames: for files put
    // in place together, so that none holds a descriptor while it waits.
    bool Close();
    bool Commit();
    // Removes the temporary file; the old file stays as it was.
    void Abort();
    const std::string& Error() const { return error_; }
    // The temporary file, for a writer that takes a file name (a printer):
    // what it wrote there is what Commit() puts in place.
    const std::string& TempPath() const { return temp_; }

private:
    bool Flush();
    bool Fail(const std::string& what, const std::string& path);

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool closed_ = false; // the temporary file is whole and closed
    std::string buffer_;
    std::uint64_t position_ = 0;
    std::string error_;
    bool putOnDisk_ = true;
};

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
