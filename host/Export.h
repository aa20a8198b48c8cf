#pragma once

/// \file
/// The export annotation of the plug-in.

/// FFS_EXPORT marks the system's boundary towards the host: the classes and functions that the
/// plug-in exports. Everything else in the plug-in is hidden.
#define FFS_EXPORT __attribute__((visibility("default")))
