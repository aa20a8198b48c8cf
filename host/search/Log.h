#pragma once

#include <functional>
#include <string>

#include <ffsearch/host/PlatformApi.h>

namespace tools {

enum ELogLevel { eLogDebug = 0, eLogInfo = 1, eLogError = 2 };

// doLog writes a line to the host's log: to the sink set with SetLogSink, else to standard error.
FFS_PLATFORM_API void doLog(const std::string& text, ELogLevel level);

using LogSink = std::function<void(const std::string& text, ELogLevel level)>;
// SetLogSink replaces the sink (an empty one restores standard error); thread-safe.
FFS_PLATFORM_API void SetLogSink(LogSink sink);

}  // namespace tools
