#pragma once

#include <stdexcept>

#include <ffsearch/host/PlatformApi.h>

/// CInvalidArgException is thrown by the MFC-style containers for an index out of range.
class FFS_PLATFORM_API CInvalidArgException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
