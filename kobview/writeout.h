#pragma once
// The list on screen written to a file: as the lines kobdir /n writes, or as
// CSV (RFC 4180), through the suite's create-and-rename path, so that a
// file already there is replaced only by a whole new one.
#include <string>

#include "kobview/model.h"

namespace writeout {

enum class FORMAT { LINES, CSV };

// The line kobdir /n writes for a file record (standard format, width 79),
// in CP437, without its line end.
std::string NLINE(const unsigned char* filerec);
// One CSV field, quoted where it must be.
std::string CSVFIELD(const std::string& utf8);
// The whole text of a view's file list in the format: /n lines in the
// console's mode (UTF-8 with LF, or CP437 with CR LF under KOBTEXT=dos), CSV
// in UTF-8 with CR LF and a header line.
std::string TEXT(const model::VIEW& v, FORMAT f);
// Writes it to path (as the user typed it, UTF-8); 0, or a DOS error code
// (100 for a view that is no file list: nothing is written).
int WRITE(const model::VIEW& v, FORMAT f, const std::string& utf8_path);

} // namespace writeout
