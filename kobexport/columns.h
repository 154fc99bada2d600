#pragma once
// The SQLite tables' columns of a record's fields, made from the field tables
// of the catalogue's format: one column per field, named by the field in
// lower case, INTEGER or TEXT, in the order of the record; behind JAHR the
// column date, the ISO form of TAG, MONAT and JAHR (NULL where they form no
// date). The bytes no program reads have no column.
#include "lib/kobformat.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace columns {

using FIELDS = std::span<const kobformat::FIELD>;

// Whether the date column follows the column of this field.
constexpr bool DATEAFTER(const kobformat::FIELD& f) {
    return std::string_view(f.name) == "JAHR";
}

// Whether the field has a column.
constexpr bool HASCOLUMN(const kobformat::FIELD& f) {
    return f.kind != kobformat::KIND::BYTES;
}

// The number of columns of the fields, the date included.
constexpr int COUNT(FIELDS fields) {
    int n = 0;
    for (const kobformat::FIELD& f : fields) {
        n += (HASCOLUMN(f) ? 1 : 0) + (DATEAFTER(f) ? 1 : 0);
    }
    return n;
}

// The place of a field in its table, by name; the table's size when it has
// none.
constexpr std::size_t INDEX(FIELDS fields, std::string_view name) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (std::string_view(fields[i].name) == name) {
            return i;
        }
    }
    return fields.size();
}

// The columns' declarations in a CREATE TABLE, each "name TYPE," and as many
// to a line as fit in 100 characters, every line indented by four blanks and
// ended by a line break.
std::string DECLARE(FIELDS fields);

} // namespace columns
