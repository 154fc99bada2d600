// The page length from the screen's rows: rows minus one, kept in one byte,
// so no screen gives a page beyond 255 lines and none a negative one.
#include "lib/screen.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct RowsCase {
    const char* name;
    int rows;
    int last_row;
};

void PrintTo(const RowsCase& c, std::ostream* os) {
    *os << c.rows << " rows";
}

class LastRow : public ::testing::TestWithParam<RowsCase> {};

TEST_P(LastRow, IsRowsMinusOneInOneByte) {
    EXPECT_EQ(screen::last_row(GetParam().rows), GetParam().last_row);
}

INSTANTIATE_TEST_SUITE_P(Lib, LastRow,
                         ::testing::Values(RowsCase{"NoRows", 0, 0},
                                           RowsCase{"NegativeRows", -3, 0},
                                           RowsCase{"OneRow", 1, 0}, RowsCase{"DosScreen", 25, 24},
                                           RowsCase{"VgaFiftyRows", 50, 49},
                                           RowsCase{"LargestByte", 256, 255},
                                           RowsCase{"BeyondAByte", 300, 255}),
                         e2e::ByName{});

} // namespace
