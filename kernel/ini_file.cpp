#include "kernel/ini_file.h"

#include <algorithm>

#include "kernel/text_collation.h"
#include "platform/codec.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

std::system_error FileError(const std::string& what, const std::string& path)
{
    return std::system_error(errno, std::generic_category(), what + " \"" + path + "\"");
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileError("Cannot open file", path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw FileError("Cannot read file", path);
    return std::move(bytes).str();
}

// A byte-order mark says UTF-8 (editors add one), as when the platform read
// the file; otherwise valid UTF-8 is taken as it is and anything else is in
// the system code page.
std::string DecodeFileText(const std::string& bytes)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (std::string_view(bytes).substr(0, bom.size()) == bom)
        return bytes.substr(bom.size());
    return DecodeTolerant(bytes, kCodePageSystem);
}

// The system code page where it holds the text; UTF-8 where it would lose
// characters (reading takes valid UTF-8 as it is).
std::string EncodeFileText(const std::string& text)
{
    std::string encoded = EncodeCodePage(text, kCodePageSystem);
    if (DecodeCodePage(encoded, kCodePageSystem) == text)
        return encoded;
    return text;
}

// Written beside the target and renamed over it, so that a failure leaves the
// previous file whole.
void ReplaceFile(const std::string& path, const std::string& bytes)
{
    if (path.empty())
        throw std::system_error(ENOENT, std::generic_category(), "An INI file without a name cannot be saved");
    const std::string temporary = path + ".~tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileError("Cannot create file", path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const auto error = FileError("Cannot write file", path);
            ::close(fd);
            ::unlink(temporary.c_str());
            throw error;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const auto error = FileError("Cannot write file", path);
        ::unlink(temporary.c_str());
        throw error;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const auto error = FileError("Cannot replace file", path);
        ::unlink(temporary.c_str());
        throw error;
    }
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
        SetStrings(GisSplitLines(DecodeFileText(ReadWholeFile(fileName_))));
}

TGIS_IniFile::~TGIS_IniFile()
{
    Clear();
}

void TGIS_IniFile::DropCache() const
{
    cacheName_.clear();
    cacheKeys_ = nullptr;
}

TGIS_HashStringList* TGIS_IniFile::FindSection(const std::string& name) const
{
    return static_cast<TGIS_HashStringList*>(sections_.Get(Variant(Utf8Upper(name))));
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
    sections_.Add(Variant(Utf8Upper(name)), keys.get());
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

void TGIS_IniFile::WriteString(const std::string& section, const std::string& key,
                               const std::string& value)
{
    AddSection(section);
    FindSection(section)->Add(key, value);
}

void TGIS_IniFile::ReadSection(const std::string& section, std::vector<std::string>& strings) const
{
    ReadSectionValues(section, strings);
}

void TGIS_IniFile::ReadSectionValues(const std::string& section,
                                     std::vector<std::string>& strings) const
{
    strings.clear();
    TGIS_HashStringList* keys = FindSection(section);
    if (!keys)
        return;
    keys->ForEach([&](const std::string& key, const std::string& value, bool&) {
        strings.push_back(key + "=" + value);
    });
}

void TGIS_IniFile::ReadSections(std::vector<std::string>& strings) const
{
    for (const Section& s : ordered_)
        strings.push_back(s.name);
}

void TGIS_IniFile::EraseSection(const std::string& section)
{
    const std::string upper = Utf8Upper(section);
    if (!sections_.Delete(Variant(upper)))
        return;
    ordered_.erase(std::remove_if(ordered_.begin(), ordered_.end(),
                                  [&](const Section& s) { return Utf8Upper(s.name) == upper; }),
                   ordered_.end());
    DropCache();
}

void TGIS_IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    if (TGIS_HashStringList* keys = FindSection(section))
        keys->Delete(key);
}

void TGIS_IniFile::Clear()
{
    sections_.Clear();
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

void TGIS_IniFile::GetStrings(std::vector<std::string>& strings) const
{
    strings.clear();
    std::vector<std::string> lines;
    for (const Section& s : ordered_) {
        strings.push_back("[" + s.name + "]");
        lines.clear();
        s.keys->ForEach([&](const std::string& key, const std::string& value, bool&) {
            lines.push_back(key + "=" + value);
        });
        std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
            const int c = GisCompareText(a, b);
            return c != 0 ? c < 0 : a < b;
        });
        strings.insert(strings.end(), lines.begin(), lines.end());
        strings.emplace_back();
    }
}

void TGIS_IniFile::UpdateFile()
{
    std::vector<std::string> lines;
    GetStrings(lines);
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    ReplaceFile(fileName_, EncodeFileText(text));
}
