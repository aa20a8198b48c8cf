#pragma once

/// FFS_PLATFORM_API marks the classes of the platform layer that cross shared-library boundaries,
/// so that their type information is one and the same in the host, the plug-in and the platform.
#define FFS_PLATFORM_API __attribute__((visibility("default")))
