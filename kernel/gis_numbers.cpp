#include "kernel/gis_numbers.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "kernel/gis_exception.h"
#include "platform/number_format.h"

namespace {

// The decimal separator that read the last number; only an optimisation of
// which convention is tried first, so a race between threads is harmless.
std::atomic<char> g_lastDecimal{'.'};

} // namespace

bool GisTryStrToFloat(std::string_view text, double& value)
{
    char first = g_lastDecimal.load(std::memory_order_relaxed);
    char second = first == '.' ? ',' : '.';
    if (TryParseFloat(text, first, value))
        return true;
    if (TryParseFloat(text, second, value)) {
        g_lastDecimal.store(second, std::memory_order_relaxed);
        return true;
    }
    return false;
}

void GisRaiseNotANumber(std::string_view text)
{
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

double GisStrToFloat(std::string_view text)
{
    double value = 0;
    if (!GisTryStrToFloat(text, value))
        GisRaiseNotANumber(text);
    return value;
}

std::string GisFloatToStr(double value) { return FormatFloatGeneral(value, 15, '.'); }

std::uint32_t GisTickCount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::string GisLastErrorText()
{
    int err = errno;
    char buf[256];
    // The GNU strerror_r returns the message, which may not be in buf.
    std::string message = strerror_r(err, buf, sizeof buf);
    while (!message.empty() &&
           (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return GisFormatMessage("%s (errno %d)", message, err);
}
