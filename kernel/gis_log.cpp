/*
 * Hands log notes to a replaceable sink guarded by one mutex, or to standard error.
 */
#include "kernel/gis_log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

TGIS_LogSink& Sink()
{
    static TGIS_LogSink sink;
    return sink;
}

} // namespace

TGIS_LogSink GisSetLogSink(TGIS_LogSink sink)
{
    std::lock_guard lock(SinkMutex());
    return std::exchange(Sink(), std::move(sink));
}

void GisLog(const std::string& text)
{
    TGIS_LogSink sink;
    {
        // Copies the sink so it runs unlocked and may itself call GisLog.
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink)
        sink(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}
