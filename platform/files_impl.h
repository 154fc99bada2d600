#pragma once
// What the parts of files (files.cpp, privatefile.cpp, filecopy.cpp) share;
// not for use outside them.
#include "platform/files.h"

#include <string_view>

namespace files {

// The DOS error code of a failed system call.
int dos_error(int err);

// Takes an opened text file for reading line by line.
int start_text(TextIn& file, int fd, std::string_view name);

} // namespace files
