#pragma once
// What the parts of files (files.cpp, mappedfile.cpp, textin.cpp, textout.cpp,
// dirlist.cpp, privatefile.cpp, filecopy.cpp) share; not for use outside them.
#include "platform/files.h"
#include "platform/paths.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace files {

// The DOS error code of a failed system call.
int dos_error(int err);

// Makes reads and writes of a descriptor opened with O_NONBLOCK block again.
void clear_nonblock(int fd);

// Opens a resolved path for reading; a directory is refused as DOS does.
// A named pipe is opened the way cat opens one when wait_for_writer is set:
// the open waits until a writer comes. Otherwise (a probe, a catalogue file)
// the open must not wait for anyone: O_NONBLOCK, and reads block again as
// usual.
int open_for_reading(std::string_view dos_path, int& fd, struct stat& st,
                     bool wait_for_writer = false);

// Takes an opened text file for reading line by line.
int start_text(TextIn& file, int fd, std::string_view name);

// The directory of a file about to be created, opened once; every later step
// names the file relative to it. st receives what the directory is.
int open_directory(const std::string& dir, int& fd, struct stat& st);

// The name to create in the directory: the name as given, or the entry that
// differs from it only in case when that is a regular file of this user and
// the directory is no shared one.
std::string name_to_create(int dir, const struct stat& dir_st, const paths::ForCreate& target);

// Makes a new private file (0600) of the name prefix + six random characters
// in the directory, never through anything under that name.
int create_hidden(int dir, const std::string& prefix, int& fd, std::string& name);

// Test seam: with KOB_CREATE_STOP set to the step's name ("temp" before the
// new file is made, "rename" before it takes its place) the program stops
// itself there, so that a test can change what lies under the name meanwhile.
void creation_step(const char* step);

} // namespace files
