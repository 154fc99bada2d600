// The SQLite columns of the records' fields: the fields' names in lower case
// with their SQL types, in the order of the record, and the date behind JAHR.
#include "kobexport/columns.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One table with its expected columns. The declarations end with a comma and a line break, so they
// are a piece of a statement that goes on after them.
struct ColumnsCase {
    const char* name;
    columns::FIELDS fields;
    int count;
    const char* declarations;
};

// Without this overload GoogleTest would show the bytes of the struct in a report.
void PrintTo(const ColumnsCase& c, std::ostream* os) {
    *os << c.name;
}

class Columns : public ::testing::TestWithParam<ColumnsCase> {};

// The count is that of the columns, not of the fields: JAHR brings the extra column date. Groups
// has no JAHR and so no date among its 9 columns.
TEST_P(Columns, AreTheFieldsInLowerCase) {
    const ColumnsCase& c = GetParam();
    EXPECT_EQ(columns::DECLARE(c.fields), c.declarations);
    EXPECT_EQ(columns::COUNT(c.fields), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Records, Columns,
    ::testing::Values(
        ColumnsCase{"Groups", kobformat::GROUPS_TABLE, 9,
                    "    frei INTEGER, name TEXT, kurzname TEXT, anzahldisks INTEGER, "
                    "gesamtgroesse INTEGER,\n"
                    "    prev INTEGER, next INTEGER, erstedisk INTEGER, erstedatei INTEGER,\n"},
        ColumnsCase{"Disks", kobformat::DISKS_TABLE, 16,
                    "    frei INTEGER, id TEXT, anzahlfrei INTEGER, gruppe INTEGER, prev INTEGER, "
                    "next INTEGER,\n"
                    "    laufwerk INTEGER, gruppendiskprev INTEGER, gruppendisknext INTEGER, "
                    "erstedatei INTEGER,\n"
                    "    ablage TEXT, tag INTEGER, monat INTEGER, jahr INTEGER, date TEXT, "
                    "clustergroesse INTEGER,\n"},
        ColumnsCase{"Files", kobformat::FILES_TABLE, 17,
                    "    frei INTEGER, name TEXT, kommentar TEXT, groesse INTEGER, tag INTEGER, "
                    "monat INTEGER,\n"
                    "    jahr INTEGER, date TEXT, prev INTEGER, next INTEGER, diskprev INTEGER, "
                    "disknext INTEGER,\n"
                    "    linkfirst INTEGER, linknext INTEGER, groupprev INTEGER, groupnext "
                    "INTEGER, disk INTEGER,\n"},
        // The bytes no program reads have no column.
        ColumnsCase{"Partitions", kobformat::PARTINFO_TABLE, 1, "    bezeichnung TEXT,\n"}),
    [](const ::testing::TestParamInfo<ColumnsCase>& info) { return std::string(info.param.name); });

// Checks the three tables that need several lines. The width includes the indent of four blanks
// but not the line break.
TEST(Columns, NoLineIsWiderThanOneHundredCharacters) {
    for (const columns::FIELDS fields :
         {columns::FIELDS(kobformat::GROUPS_TABLE), columns::FIELDS(kobformat::DISKS_TABLE),
          columns::FIELDS(kobformat::FILES_TABLE)}) {
        const std::string text = columns::DECLARE(fields);
        std::size_t from = 0;
        // After each line from stands behind its line break, so it equals the size of the text
        // just when the last line is ended too.
        for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
            EXPECT_LE(end - from, 100u) << text.substr(from, end - from);
        }
        EXPECT_EQ(from, text.size()) << "every line ends with a line break";
    }
}

// INDEX counts fields, not columns: DISK is the 17th column of files but has index 15, as date is
// no field. A name that is not in the table, such as ID in files, gives the table's size.
TEST(Columns, FieldsAreFoundByName) {
    EXPECT_EQ(columns::INDEX(kobformat::FILES_TABLE, "FREI"), 0u);
    EXPECT_EQ(columns::INDEX(kobformat::FILES_TABLE, "JAHR"), 6u);
    EXPECT_EQ(columns::INDEX(kobformat::FILES_TABLE, "DISK"), 15u);
    EXPECT_EQ(columns::INDEX(kobformat::FILES_TABLE, "ID"), std::size(kobformat::FILES_TABLE));
    EXPECT_EQ(columns::INDEX(kobformat::DISKS_TABLE, "ID"), 1u);
}

} // namespace
