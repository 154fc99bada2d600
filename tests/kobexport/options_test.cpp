// The command line of kobexport: formats, files, partitions and every error.
#include "kobexport/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using options::FORMAT;

// One accepted command line. args goes to options::PARSE without a program name, and the other
// fields are what must come back. An empty output means standard output. partitions is a bit mask
// with bit n for partition n, so 0 says that no -p was given, while 0x1 is partition 0 alone.
struct Valid {
    const char* name;
    std::vector<std::string> args;
    FORMAT format;
    std::string output;
    unsigned partitions;
};

// GoogleTest finds this overload through the namespace of Valid and then shows a failing case by
// its name, not as a dump of its bytes.
void PrintTo(const Valid& c, std::ostream* os) {
    *os << c.name;
}

class OptionsValid : public ::testing::TestWithParam<Valid> {};

TEST_P(OptionsValid, Parsed) {
    const Valid& c = GetParam();
    const options::PARSED r = options::PARSE(c.args);
    // Fatal, because the options of a refused command line would only add failures that hide the
    // message.
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.format, c.format);
    EXPECT_EQ(r.options.output, c.output);
    EXPECT_EQ(r.options.partitions, c.partitions);
}

// The format follows -f if there is one, else the extension of the output, else it is CSV. A
// second -f replaces the first, but -p adds up: 0, 9 and 3 give 0x1 + 0x200 + 0x8 = 0x209. "./-"
// is a file because just the bare "-" means standard output. The names become part of the test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsValid,
    ::testing::Values(
        Valid{"NothingIsCsvToStandardOutput", {}, FORMAT::CSV, "", 0},
        Valid{"DbExtensionIsSqlite", {"-o", "kob.db"}, FORMAT::SQLITE, "kob.db", 0},
        Valid{"ExtensionInAnyCase", {"-o", "KOB.SQLite3"}, FORMAT::SQLITE, "KOB.SQLite3", 0},
        Valid{"JsonlExtension", {"-o", "out.jsonl"}, FORMAT::JSONL, "out.jsonl", 0},
        Valid{"NdjsonExtension", {"-oout.ndjson"}, FORMAT::JSONL, "out.ndjson", 0},
        Valid{"UnknownExtensionWithFormat",
              {"-o", "out.txt", "-f", "csv"},
              FORMAT::CSV,
              "out.txt",
              0},
        Valid{"DashIsStandardOutput", {"-o", "-"}, FORMAT::CSV, "", 0},
        Valid{"DashWithFormat", {"-f", "jsonl", "-o", "-"}, FORMAT::JSONL, "", 0},
        Valid{"DotSlashDashIsAFile", {"-f", "csv", "-o", "./-"}, FORMAT::CSV, "./-", 0},
        Valid{"LongForms",
              {"--format", "jsonl", "--output", "x.csv", "--partition", "4"},
              FORMAT::JSONL,
              "x.csv",
              0x10},
        Valid{"LongFormsJoined",
              {"--format=sqlite", "--output=x", "--partition=0"},
              FORMAT::SQLITE,
              "x",
              0x1},
        Valid{"LongOutputFormatFromExtension",
              {"--output=kob.sqlite"},
              FORMAT::SQLITE,
              "kob.sqlite",
              0},
        Valid{"UniqueAbbreviation", {"--out", "kob.csv", "--part=2"}, FORMAT::CSV, "kob.csv", 0x4},
        Valid{"FormatBeatsExtension", {"-o", "out.db", "-f", "jsonl"}, FORMAT::JSONL, "out.db", 0},
        Valid{"FormatJoined", {"-fjsonl"}, FORMAT::JSONL, "", 0},
        Valid{"FormatInCapitals", {"-f", "CSV", "-o", "x.db"}, FORMAT::CSV, "x.db", 0},
        Valid{"LastFormatWins", {"-f", "jsonl", "-f", "csv"}, FORMAT::CSV, "", 0},
        Valid{"PartitionsRepeat", {"-p", "0", "-p9", "-p", "3"}, FORMAT::CSV, "", 0x209},
        Valid{"DashDashEndsOptions", {"-p1", "--"}, FORMAT::CSV, "", 0x2},
        Valid{"ValueMayStartWithDash", {"-o", "-x.csv"}, FORMAT::CSV, "-x.csv", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused command line with its whole message. The text is compared byte for byte in CP437,
// where \x81 is the ü of "Ungültige".
struct Invalid {
    const char* name;
    std::vector<std::string> args;
    std::string error;
};

void PrintTo(const Invalid& c, std::ostream* os) {
    *os << c.name;
}

class OptionsInvalid : public ::testing::TestWithParam<Invalid> {};

// Comparing the whole text also proves that a single message comes back: "-x -f xml" holds two
// mistakes, and the expected text names the first alone.
TEST_P(OptionsInvalid, OneMessage) {
    const Invalid& c = GetParam();
    EXPECT_EQ(options::PARSE(c.args).error, c.error);
}

// Some near misses: the dot in "dir.db/out" belongs to the folder, so there is no extension to go
// by. In "-p -1" the "-1" is taken as the value and fails as a partition, not as an unknown
// option. "-qp1" stops at q although p1 would be valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsInvalid,
    ::testing::Values(
        Invalid{"UnknownShort", {"-x"}, "Unbekannte Option \"-x\""},
        Invalid{"UnknownLong", {"--outfile=x"}, "Unbekannte Option \"--outfile=x\""},
        Invalid{"ValueForHelp", {"--help=x"}, "Unbekannte Option \"--help\""},
        Invalid{"LongFormatWithoutValue", {"--format"}, "Option --format braucht einen Wert"},
        Invalid{"UnknownShortInACluster", {"-qp1"}, "Unbekannte Option \"-q\""},
        Invalid{"UnknownExtension",
                {"-o", "list.xyz"},
                "Kein Format zu \"list.xyz\": -f sqlite, csv oder jsonl, oder die Endung .db, "
                ".sqlite, .sqlite3, .csv, .jsonl oder .ndjson"},
        Invalid{"NoExtension",
                {"-o", "dir.db/out"},
                "Kein Format zu \"dir.db/out\": -f sqlite, csv oder jsonl, oder die Endung .db, "
                ".sqlite, .sqlite3, .csv, .jsonl oder .ndjson"},
        Invalid{"SqliteToStandardOutput",
                {"-f", "sqlite", "-o", "-"},
                "Das Format sqlite braucht eine Ausgabedatei (-o DATEI)"},
        Invalid{
            "OperandAfterOptions", {"-f", "csv", "kob.csv"}, "Unerwartetes Argument \"kob.csv\""},
        Invalid{"DosStyleIsNoOption", {"/p"}, "Unerwartetes Argument \"/p\""},
        Invalid{"Operand", {"kob.csv"}, "Unerwartetes Argument \"kob.csv\""},
        Invalid{"LoneDash", {"-"}, "Unerwartetes Argument \"-\""},
        Invalid{"OperandAfterDashDash", {"--", "-p1"}, "Unerwartetes Argument \"-p1\""},
        Invalid{"FormatWithoutValue", {"-f"}, "Option -f braucht einen Wert"},
        Invalid{"OutputWithoutValue", {"-p", "1", "-o"}, "Option -o braucht einen Wert"},
        Invalid{
            "UnknownFormat", {"-f", "xml"}, "Unbekanntes Format \"xml\" (sqlite, csv oder jsonl)"},
        Invalid{"EmptyOutput", {"-o", ""}, "Option -o braucht einen Dateinamen"},
        Invalid{"PartitionTen", {"-p", "10"}, "Ung\x81ltige Partition \"10\" (0 bis 9)"},
        Invalid{"PartitionLetter", {"-pa"}, "Ung\x81ltige Partition \"a\" (0 bis 9)"},
        Invalid{"PartitionNegative", {"-p", "-1"}, "Ung\x81ltige Partition \"-1\" (0 bis 9)"},
        Invalid{"SqliteNeedsFile",
                {"-f", "sqlite"},
                "Das Format sqlite braucht eine Ausgabedatei (-o DATEI)"},
        Invalid{"FirstErrorCounts", {"-x", "-f", "xml"}, "Unbekannte Option \"-x\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Help and version lift the checks on the rest: an output with an unknown extension and sqlite
// without a file are both errors in the table above, yet here the error stays empty.
TEST(Options, HelpAndVersionNeedNothingElse) {
    EXPECT_TRUE(options::PARSE({"--help"}).options.help);
    EXPECT_TRUE(options::PARSE({"-h"}).options.help);
    EXPECT_EQ(options::PARSE({"-h", "-o", "list.xyz"}).error, "");
    // The incomplete "-f sqlite" stands before --version, so the missing file may not be refused
    // until the whole command line has been read.
    EXPECT_TRUE(options::PARSE({"-f", "sqlite", "--version"}).options.version);
    EXPECT_EQ(options::PARSE({"-f", "sqlite", "--version"}).error, "");
}

} // namespace
