#pragma once
// The row formats, one row per file: CSV (RFC 4180: a header row, CR LF
// line ends, UTF-8) and JSON Lines (one object per line, LF).
//
// Columns, in this order, named in the header and as the JSON keys:
// partition, group_short, group_name, disk_id, place, disk_date, name, size,
// date, comment. Dates are ISO 8601 (YYYY-MM-DD), empty in CSV and null in
// JSON where the stored day, month and year are no date.
#include "kobexport/options.h"

#include <string>

namespace textout {

// Writes the export to standard output (output empty) or to the file, which
// takes its place only when complete.
void EXPORT(options::FORMAT format, const std::string& output, unsigned chosen);

} // namespace textout
