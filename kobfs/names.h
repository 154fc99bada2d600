#pragma once
// The names of the file system's entries, made from catalogue texts (CP437):
// one name per entry, unique within its directory, valid as a Linux file name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace names {

// A catalogue text as a name, still in CP437: trailing blanks dropped (the
// lister compares names without them); a byte that cannot stand in a file
// name (a control byte, "/") and the "\" that begins such an escape are
// written \xHH; "." and ".." have their dots escaped; an empty name is "_".
std::string SHOWN(std::string_view text);

// Makes the names of one directory unique, in place: the first of equal names
// keeps it, each later one gets "~N" (N from 2, the first number that makes
// it unique among all names of the directory) before its extension, or at
// its end when it has none. Names in reserved are taken from the start.
void UNIQUE(std::vector<std::string>& shown, const std::vector<std::string>& reserved = {});

} // namespace names
