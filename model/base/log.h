#pragma once
// The program's plain-text log: one entry per call, its first line marked
// with an asterisk, the following lines indented by two blanks, and an empty
// line after it. The file is written in the system code page (CP1250).
#include "platform/errors.h"

#include <string>

// The log file cannot be created or written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

class TLog {
public:
    TLog() = default;

    // When the folder exists, the log moves into it and the file is created
    // (or emptied) with one empty line; otherwise nothing happens.
    void CreateLogFile(const std::string& folder);
    // Appends an entry when the log is enabled.
    void Write(const std::string& text);
    // Appends an entry, but only to a file that exists.
    void AppendText(const std::string& text);

    const std::string& GetFileName() const { return fileName_; }
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

private:
    std::string fileName_ = "GevraLOG.log";
    bool enabled_ = true;
};
