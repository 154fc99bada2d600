#pragma once
// The SQLite tables' columns of a record's fields, made from the field tables
// of the catalogue's format: one column per field, named by the field in
// lower case, INTEGER or TEXT, in the order of the record; behind JAHR the
// column date, the ISO form of TAG, MONAT and JAHR (NULL where they form no
// date). The bytes no program reads have no column.
#include "lib/kobformat.h"

#include <cstddef>
#include <cstdint>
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

// The columns of a table's fields in their order, worked out once, so that
// a row is bound without looking at the fields' names: each column a
// number, a text or the date, with the field it comes from (for the date,
// the field JAHR).
enum class WHAT : std::uint8_t { NUMBER, TEXT, DATE };

struct COLUMN {
    WHAT what;
    std::uint8_t field;
};

constexpr std::size_t MOST = 32;

struct PLAN {
    COLUMN column[MOST] = {};
    int count = 0;
    // The fields of the date, where there is one.
    std::uint8_t tag = 0, monat = 0, jahr = 0;
};

constexpr PLAN PLANOF(FIELDS fields) {
    PLAN p;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto field = static_cast<std::uint8_t>(i);
        if (HASCOLUMN(fields[i])) {
            p.column[p.count++] =
                COLUMN{fields[i].kind == kobformat::KIND::TEXT ? WHAT::TEXT : WHAT::NUMBER, field};
        }
        if (DATEAFTER(fields[i])) {
            p.column[p.count++] = COLUMN{WHAT::DATE, field};
            p.tag = static_cast<std::uint8_t>(INDEX(fields, "TAG"));
            p.monat = static_cast<std::uint8_t>(INDEX(fields, "MONAT"));
            p.jahr = field;
        }
    }
    return p;
}

// The number of columns of the fields, the date included.
constexpr int COUNT(FIELDS fields) {
    return PLANOF(fields).count;
}

// The columns' declarations in a CREATE TABLE, each "name TYPE," and as many
// to a line as fit in 100 characters, every line indented by four blanks and
// ended by a line break.
std::string DECLARE(FIELDS fields);

} // namespace columns
