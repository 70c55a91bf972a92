/*
 * Entries reach the log only once its file exists: AppendText returns quietly while the file is
 * absent, so CreateLogFile normally comes first. Each call opens and closes the file itself, and
 * the only state kept between calls is the file name and the enabled flag. A failure to open or
 * write raises EInOutError.
 */
#include "model/base/log.h"

#include "platform/codec.h"

#include <filesystem>
#include <fstream>

namespace {

void WriteLines(std::ofstream& out, const std::string& entry, const std::string& fileName)
{
    const std::string bytes = EncodeCodePage(entry, kCodePageSystem);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush forces buffered bytes out, so a write failure shows in the stream state tested
    // next.
    out.flush();
    if (!out)
        throw EInOutError("Cannot write the log file \"" + fileName + "\"");
}

} // namespace

void TLog::CreateLogFile(const std::string& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    fileName_ = (std::filesystem::path(folder) / fileName_).string();
    std::ofstream out(fileName_, std::ios::binary | std::ios::trunc);
    if (!out)
        throw EInOutError("Cannot create the log file \"" + fileName_ + "\"");
    WriteLines(out, "\r\n", fileName_);
}

void TLog::Write(const std::string& text)
{
    if (enabled_)
        AppendText(text);
}

void TLog::AppendText(const std::string& text)
{
    std::error_code ec;
    if (!std::filesystem::exists(fileName_, ec))
        return;
    std::ofstream out(fileName_, std::ios::binary | std::ios::app);
    if (!out)
        throw EInOutError("Cannot open the log file \"" + fileName_ + "\"");

    // Lines are cut at CR; the character after each CR (the LF of a CR LF
    // pair) goes with it.
    std::string entry;
    size_t cr = text.find('\r');
    if (cr == std::string::npos) {
        entry = "* " + text + "\r\n";
    } else {
        entry = "* " + text.substr(0, cr) + "\r\n";
        // With "a\r\nb", cr is 1 and rest starts at 3, giving "* a" and then "  b". The min keeps
        // substr from throwing when the text ends in a lone CR.
        std::string rest = text.substr(std::min(cr + 2, text.size()));
        while ((cr = rest.find('\r')) != std::string::npos) {
            entry += "  " + rest.substr(0, cr) + "\r\n";
            rest.erase(0, std::min(cr + 2, rest.size()));
        }
        entry += "  " + rest + "\r\n";
    }
    entry += "\r\n";
    WriteLines(out, entry, fileName_);
}
