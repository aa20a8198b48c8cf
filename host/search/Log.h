#pragma once

#include <functional>
#include <string>

#include <ffsearch/host/PlatformApi.h>

/// tools holds the host's log.
namespace tools {

/// ELogLevel is the level of a log line; the plug-in writes at eLogError only.
enum ELogLevel { eLogDebug = 0, eLogInfo = 1, eLogError = 2 };

/// doLog writes a line to the host's log: to the sink set with SetLogSink, else to standard error.
FFS_PLATFORM_API void doLog(const std::string& text, ELogLevel level);

/// LogSink receives every log line with its level, on the thread that wrote it.
using LogSink = std::function<void(const std::string& text, ELogLevel level)>;
/// SetLogSink replaces the sink (an empty one restores standard error); thread-safe.
FFS_PLATFORM_API void SetLogSink(LogSink sink);

}  // namespace tools
