#pragma once
// The DOS error codes the programs report and end with: the same numbers a
// DOS program shows in its run-time error message.
namespace doserror {

constexpr int FILE_NOT_FOUND = 2;
constexpr int PATH_NOT_FOUND = 3;
constexpr int TOO_MANY_OPEN_FILES = 4;
constexpr int ACCESS_DENIED = 5;
constexpr int DISK_READ = 100;     // read past the end, or a short record
constexpr int DISK_WRITE = 101;    // a write failed or the disk is full
constexpr int HEAP_OVERFLOW = 203; // the program could not get memory

} // namespace doserror
