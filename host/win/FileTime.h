#pragma once

#include <cstdint>
#include <string>

#include <ffsearch/host/PlatformApi.h>

/// \file
/// The last write time of a file, as Windows reports it.

/// GetFileLastWriteTime gives the last write time of the file system object at `path` as a Windows
/// file time: 100-nanosecond intervals since 1601-01-01 UTC. 0 when the time cannot be read.
FFS_PLATFORM_API std::int64_t GetFileLastWriteTime(const std::string& path);
