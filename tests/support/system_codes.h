#pragma once

// The system's own codes that the test layers report where they stand in for the system,
// by what they mean: errno values on POSIX, Win32 errors on Windows.

#ifndef _WIN32
#include <cerrno>
#endif

namespace qelt::test::system_code {

#ifdef _WIN32
inline constexpr int Io = 1117;            // ERROR_IO_DEVICE
inline constexpr int NoSpace = 112;        // ERROR_DISK_FULL
inline constexpr int Denied = 5;           // ERROR_ACCESS_DENIED
inline constexpr int NotPermitted = 5;     // ERROR_ACCESS_DENIED: Windows has no other
inline constexpr int TooManyFiles = 4;     // ERROR_TOO_MANY_OPEN_FILES
inline constexpr int TooLarge = 223;       // ERROR_FILE_TOO_LARGE
inline constexpr int ReadOnlyMedium = 19;  // ERROR_WRITE_PROTECT
inline constexpr int NotSupported = 50;    // ERROR_NOT_SUPPORTED
inline constexpr int InUse = 32;           // ERROR_SHARING_VIOLATION
#else
inline constexpr int Io = EIO;
inline constexpr int NoSpace = ENOSPC;
inline constexpr int Denied = EACCES;
inline constexpr int NotPermitted = EPERM;
inline constexpr int TooManyFiles = EMFILE;
inline constexpr int TooLarge = EFBIG;
inline constexpr int ReadOnlyMedium = EROFS;
inline constexpr int NotSupported = ENOTSUP;
inline constexpr int InUse = EBUSY;  // what a share's client says of a file held open
#endif

}  // namespace qelt::test::system_code
