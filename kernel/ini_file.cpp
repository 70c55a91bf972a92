#include "kernel/ini_file.h"

#include <algorithm>

#include "kernel/text_collation.h"
#include "platform/codec.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <unordered_set>

namespace {

std::system_error FileError(const std::string& what, const std::string& path)
{
    return std::system_error(errno, std::generic_category(), what + " \"" + path + "\"");
}

std::string ReadWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError("Cannot open file", path);
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const auto error = FileError("Cannot read file", path);
            ::close(fd);
            throw error;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool HasNonAscii(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The new file of a save, written beside its target: removed again unless
// it took the target's place.
class NewFile {
public:
    NewFile(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name))
    {
        fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw FileError("Cannot create file", path_);
    }
    ~NewFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!placed_)
            ::unlink(name_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void Append(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw FileError("Cannot write file", path_);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Empties the file, to be written again from its start.
    void Restart()
    {
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
            throw FileError("Cannot write file", path_);
    }
    // Puts the file on the disk with the mode given and renames it over
    // `target`.
    void Place(mode_t mode, const std::string& target)
    {
        if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
            throw FileError("Cannot write file", path_);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw FileError("Cannot write file", path_);
        if (::rename(name_.c_str(), target.c_str()) != 0)
            throw FileError("Cannot replace file", path_);
        placed_ = true;
    }

private:
    std::string path_;
    std::string name_;
    int fd_ = -1;
    bool placed_ = false;
};

// Written beside the target by `write` and renamed over it, so that a
// failure leaves the previous file whole. A symbolic link is followed, so
// that the link stays and its target gets the text; the file keeps its
// permission bits, and one that may not be written is refused rather than
// replaced.
void ReplaceFile(const std::string& path, const std::function<void(NewFile&)>& write)
{
    if (path.empty())
        throw std::system_error(ENOENT, std::generic_category(), "An INI file without a name cannot be saved");
    std::string target = path;
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec)
        target = resolved.string();
    mode_t mode = 0666;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        // By its bits too: the superuser may write anything.
        if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
            errno = EACCES;
            throw FileError("Cannot write read-only file", path);
        }
        mode = info.st_mode & 07777;
    }
    NewFile file(path, target + ".~tmp");
    write(file);
    file.Place(mode, target);
}

} // namespace

std::vector<std::string> GisSplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text, start, i - start);
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.emplace_back(text, start, text.size() - start);
    return lines;
}

TGIS_IniFile::TGIS_IniFile(const std::string& fileName) : fileName_(fileName)
{
    struct stat info {};
    if (!fileName_.empty() && ::stat(fileName_.c_str(), &info) == 0)
        SetStrings(GisSplitLines(DecodeText(ReadWholeFile(fileName_))));
}

std::string TGIS_IniFile::DecodeText(const std::string& bytes)
{
    // The encoding is decided once, for the whole file, and kept for its
    // saves: a byte-order mark followed by valid UTF-8, or valid UTF-8 with
    // characters beyond ASCII, is UTF-8; anything else is the system code
    // page (also after a mark that the bytes belie).
    std::string_view text(bytes);
    bom_ = text.substr(0, kBom.size()) == kBom;
    if (bom_)
        text.remove_prefix(kBom.size());
    utf8_ = IsValidUtf8(text) && (bom_ || HasNonAscii(text));
    return utf8_ ? std::string(text) : DecodeCodePage(text, kCodePageSystem);
}

bool TGIS_IniFile::WriteText(const std::function<void(std::string_view)>& append)
{
    // In pieces of about a megabyte, each encoded as it goes: the whole
    // text built in fresh memory and copied again to encode it cost a large
    // configuration's save more than writing it.
    constexpr std::size_t PieceBytes = 1 << 20;
    if (bom_)
        append(kBom);
    std::string piece;
    piece.reserve(PieceBytes + 4096);
    bool overSystemPage = false, nonAscii = false, validUtf8 = true;
    auto flush = [&]() {
        if (!utf8_ && HasNonAscii(piece)) {
            // The system code page while it holds the text and a reader
            // cannot take its bytes for UTF-8 (the lines are whole, so the
            // pieces say that of the whole file); else the whole file turns
            // to UTF-8 with a mark, so that no reader has to guess.
            const std::string encoded = EncodeCodePage(piece, kCodePageSystem);
            if (DecodeCodePage(encoded, kCodePageSystem) != piece) {
                overSystemPage = true;
                return;
            }
            nonAscii = true;
            validUtf8 = validUtf8 && IsValidUtf8(encoded);
            append(encoded);
        } else
            append(piece); // ASCII: the same bytes in either encoding
        piece.clear();
    };
    ForEachLine([&](const std::string& line) {
        if (overSystemPage)
            return;
        piece += line;
        piece += "\r\n";
        if (piece.size() >= PieceBytes)
            flush();
    });
    if (!overSystemPage)
        flush();
    if (!overSystemPage && !(nonAscii && validUtf8))
        return true;
    utf8_ = true;
    bom_ = true;
    return false;
}

TGIS_IniFile::~TGIS_IniFile() { Clear(); }

void TGIS_IniFile::DropCache() const
{
    cacheName_.clear();
    cacheKeys_ = nullptr;
}

TGIS_HashStringList* TGIS_IniFile::FindSection(const std::string& name) const
{
    const auto it = sections_.find(Utf8Upper(name));
    return it == sections_.end() ? nullptr : it->second;
}

TGIS_HashStringList* TGIS_IniFile::FindSectionCached(const std::string& name) const
{
    if (cacheKeys_ && name == cacheName_)
        return cacheKeys_;
    TGIS_HashStringList* keys = FindSection(name);
    if (keys) {
        cacheName_ = name;
        cacheKeys_ = keys;
    }
    return keys;
}

void TGIS_IniFile::AddSection(const std::string& name)
{
    if (FindSection(name))
        return;
    auto keys = std::make_unique<TGIS_HashStringList>();
    keys->CaseSensitive = false;
    sections_.emplace(Utf8Upper(name), keys.get());
    ordered_.push_back(Section{name, std::move(keys)});
}

std::string TGIS_IniFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const
{
    TGIS_HashStringList* keys = FindSectionCached(section);
    std::string value;
    if (keys && keys->Find(key, value))
        return value;
    return defaultValue;
}

void TGIS_IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    AddSection(section);
    FindSection(section)->Add(key, value);
}

void TGIS_IniFile::ReadSection(const std::string& section, std::vector<std::string>& strings) const
{
    ReadSectionValues(section, strings);
}

void TGIS_IniFile::ReadSectionValues(const std::string& section, std::vector<std::string>& strings) const
{
    strings.clear();
    TGIS_HashStringList* keys = FindSection(section);
    if (!keys)
        return;
    keys->ForEach(
        [&](const std::string& key, const std::string& value, bool&) { strings.push_back(key + "=" + value); });
}

void TGIS_IniFile::ReadSections(std::vector<std::string>& strings) const
{
    for (const Section& s : ordered_)
        strings.push_back(s.name);
}

void TGIS_IniFile::EraseSection(const std::string& section) { EraseSections({section}); }

void TGIS_IniFile::EraseSections(const std::vector<std::string>& sections)
{
    // One pass over the order for all of them: erasing them one by one
    // made a large configuration quadratic to save.
    std::unordered_set<std::string> erased;
    for (const std::string& section : sections) {
        std::string upper = Utf8Upper(section);
        if (sections_.erase(upper) > 0)
            erased.insert(std::move(upper));
    }
    if (erased.empty())
        return;
    ordered_.erase(std::remove_if(ordered_.begin(), ordered_.end(),
                                  [&](const Section& s) { return erased.count(Utf8Upper(s.name)) > 0; }),
                   ordered_.end());
    DropCache();
}

bool TGIS_IniFile::SectionHasKeys(const std::string& section) const
{
    const TGIS_HashStringList* keys = FindSection(section);
    return keys && keys->Count() > 0;
}

void TGIS_IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    if (TGIS_HashStringList* keys = FindSection(section))
        keys->Delete(key);
}

void TGIS_IniFile::Clear()
{
    sections_.clear();
    ordered_.clear();
    DropCache();
}

void TGIS_IniFile::SetStrings(const std::vector<std::string>& lines)
{
    Clear();
    TGIS_HashStringList* current = nullptr;
    for (const std::string& raw : lines) {
        const std::string_view line = TrimView(raw);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A repeated header continues the section of the first one.
            const std::string name(TrimView(line.substr(1, line.size() - 2)));
            AddSection(name);
            current = FindSection(name);
            continue;
        }
        if (!current)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        while (!key.empty() && static_cast<unsigned char>(key.back()) <= 32)
            key.remove_suffix(1);
        while (!value.empty() && static_cast<unsigned char>(value.front()) <= 32)
            value.remove_prefix(1);
        current->Add(std::string(key), std::string(value));
    }
}

void TGIS_IniFile::ForEachLine(const std::function<void(const std::string&)>& sink) const
{
    // The lines of one section at a time, their strings kept from section
    // to section so that each line reuses the room of one before it.
    std::vector<std::string> lines;
    std::string header;
    for (const Section& s : ordered_) {
        header.assign(1, '[');
        header += s.name;
        header += ']';
        sink(header);
        std::size_t count = 0;
        s.keys->ForEach([&](const std::string& key, const std::string& value, bool&) {
            if (count == lines.size())
                lines.emplace_back();
            lines[count++].assign(key).append("=").append(value);
        });
        const auto end = lines.begin() + static_cast<std::ptrdiff_t>(count);
        if (count > 1)
            std::sort(lines.begin(), end, [](const std::string& a, const std::string& b) {
                const int c = GisCompareText(a, b);
                return c != 0 ? c < 0 : a < b;
            });
        for (auto line = lines.begin(); line != end; ++line)
            sink(*line);
        sink(std::string());
    }
}

void TGIS_IniFile::GetStrings(std::vector<std::string>& strings) const
{
    strings.clear();
    ForEachLine([&](const std::string& line) { strings.push_back(line); });
}

void TGIS_IniFile::UpdateFile()
{
    // One text built in place: a vector of lines joined afterwards cost a
    // third of a large configuration's save.
    ReplaceFile(fileName_, [this](NewFile& file) {
        // Once more from the start when the file turned to UTF-8.
        while (!WriteText([&file](std::string_view bytes) { file.Append(bytes); }))
            file.Restart();
    });
}
