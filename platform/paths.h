#pragma once
// The resolver through which every path a program opens or creates passes.
// A DOS path may use "\" or "/" and may start with a drive letter "X:", which
// maps to the directory in KOB_DRIVE_X. Each component is looked up exactly,
// then case-insensitively (the exact match wins, else the first in byte order).
#include <string>
#include <string_view>

namespace paths {

struct Resolved {
    std::string path; // the Linux path, valid when error is 0
    int error = 0;    // 0, or 2 (file not found), 3 (path not found)
};

// A path to an existing file or directory.
Resolved resolve_existing(std::string_view dos_path);

// A file about to be created, in two halves: the directory, which must exist,
// and the name in it, as given (a new name is written in UTF-8, as Linux names
// are). other_case is an entry whose name differs from it only in case, when
// there is one and none of the given name: whether that entry is the one to
// replace is for the caller, who can see whose it is.
struct ForCreate {
    std::string dir; // the Linux directory, "." for the current one
    std::string name;
    std::string other_case;
    int error = 0; // 0, or 3 (path not found)
};
ForCreate resolve_for_create(std::string_view dos_path);

// A path as the user wrote it before a DOS program upper-cased it (the
// catalogue folder of a configuration file). While it is set, a path whose
// components are the upper-cased ones of this spelling tries each of them
// first as written, then as given, then without regard to case, so that of
// kat/ and Kat/ the folder written kat/ is found. An empty text forgets it.
void prefer_spelling(std::string_view written);

// Makes a directory prefix: appends "/" when the text holds no "\", else "\";
// a text that is empty or already ends in "\", "/" or ":" is returned as it is.
std::string dir_prefix(std::string_view dir);

// The name of a path without its directory: what follows the last "\", "/"
// or ":" (the whole path when there is none).
std::string_view base_name(std::string_view dos_path);

} // namespace paths
