#pragma once
// The SQLite form of an export: the tables partitions, groups, disks and
// files, each row keyed by (partition, record) and holding every field of
// its record (column names the field names in lower case), texts in UTF-8,
// dates also as ISO 8601 text; the view catalogue, one row per file with
// its disk and group; indexes on file name and disk; the full-text index
// files_fts over file names and comments.
#include <string>

namespace sqlout {

// Writes the database into a temporary file beside output, which takes the
// place of output only when the database is complete.
void EXPORT(const std::string& output, unsigned chosen);

} // namespace sqlout
