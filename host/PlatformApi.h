#pragma once

/// \file
/// The export annotations of the platform layer.

/// FFS_PLATFORM_API marks the classes of the platform layer that cross shared-library boundaries,
/// so that their type information is one and the same in the host, the plug-in and the platform.
#define FFS_PLATFORM_API __attribute__((visibility("default")))

/// FFS_PLATFORM_INTERNAL marks, at its definition, a nested class of an exported class that stays
/// inside the platform layer (an `Impl`): without it the nested class would inherit the enclosing
/// class's visibility and leave the library.
#define FFS_PLATFORM_INTERNAL __attribute__((visibility("hidden")))
