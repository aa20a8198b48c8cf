#pragma once

/// \file
/// The version of ffsearch that these headers belong to, for the preprocessor. The build reads the
/// project's version from this file, so the plug-in's ffs_GetVersion(), the CMake package and the
/// pkg-config files give the same numbers.
///
/// Compatibility: from 1.0 on, every release of one major version keeps the binary interface; in
/// 0.x, only the releases of one minor version do (0.1.0 and 0.1.3, not 0.1 and 0.2). The shared
/// libraries' SONAME (`libffsearch.so.0.1`, from 1.0 on `libffsearch.so.1`) and the CMake package's
/// version check follow that rule. A host that loads the plug-in at run time compares these macros
/// with what ffs_GetVersion() gives (FFSEARCH_VERSION_COMPATIBLE).

/// FFSEARCH_VERSION_MAJOR is the major version of these headers.
#define FFSEARCH_VERSION_MAJOR 0
/// FFSEARCH_VERSION_MINOR is the minor version of these headers.
#define FFSEARCH_VERSION_MINOR 1
/// FFSEARCH_VERSION_PATCH is the patch level of these headers.
#define FFSEARCH_VERSION_PATCH 0
/// FFSEARCH_VERSION_STRING is the version as ffs_GetVersion() gives it: "MAJOR.MINOR.PATCH".
#define FFSEARCH_VERSION_STRING "0.1.0"
/// FFSEARCH_VERSION is the version as one number, MAJOR * 10000 + MINOR * 100 + PATCH, for `#if`.
#define FFSEARCH_VERSION \
    (FFSEARCH_VERSION_MAJOR * 10000 + FFSEARCH_VERSION_MINOR * 100 + FFSEARCH_VERSION_PATCH)

/// FFSEARCH_VERSION_COMPATIBLE(major, minor) is true when a plug-in of version major.minor keeps the
/// binary interface of these headers: the same major version, and in 0.x also the same minor one.
#define FFSEARCH_VERSION_COMPATIBLE(major, minor) \
    ((major) == FFSEARCH_VERSION_MAJOR && (FFSEARCH_VERSION_MAJOR != 0 || (minor) == FFSEARCH_VERSION_MINOR))
