#pragma once
// Where the shell writes the errors it survives: a ribbon layout naming an
// action that does not exist, a context mode outside the tables, a message
// receiver that failed. The main window hands over the program's log once it
// has made it; before that, and when the log cannot be written, the text goes
// to standard error so that nothing is lost silently.
#include <string>

class TLog;

// The log to write to; nullptr goes back to standard error. Not owned.
void UstawLogPowloki(TLog* log);
TLog* LogPowloki();

void ZapiszBladPowloki(const std::string& text);
