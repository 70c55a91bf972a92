#include "ui_base/shell_log.h"

#include "model/base/log.h"

#include <cstdio>

namespace {

TLog* g_log = nullptr;

} // namespace

void UstawLogPowloki(TLog* log) { g_log = log; }

TLog* LogPowloki() { return g_log; }

void ZapiszBladPowloki(const std::string& text)
{
    if (g_log) {
        try {
            g_log->Write(text);
            return;
        } catch (const std::exception&) {
            // A log that cannot be written must not turn a survivable error
            // into a fatal one: fall through to standard error.
        }
    }
    std::fprintf(stderr, "GEVRA: %s\n", text.c_str());
}
