// A catalogue file read whole into memory of its own, and its stamp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/filecopy.h"
#include "tests/support/e2e.h"

namespace {

TEST(FileCopy, HoldsTheBytesAndOutlivesTheFile) {
    e2e::TempDir tmp;
    // The length 7 is given because the literal holds a zero byte, at which the text would
    // otherwise end after "SATZ". With 5000 more the file has 5007 bytes.
    const std::string bytes = std::string("SATZ\0\x01\xff", 7) + std::string(5000, 'x');
    e2e::write_file(tmp.file("FILES.KOB"), bytes);
    files::MappedFile copy;
    filecopy::STAMP stamp;
    ASSERT_EQ(filecopy::READWHOLE(tmp.file("files.kob"), copy, stamp), 0); // found in any case
    ASSERT_TRUE(copy.open);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.data), copy.size), bytes);
    // The stamp taken while reading equals one taken from the path later, so comparing stamps
    // shows whether the file has changed.
    EXPECT_EQ(stamp, filecopy::STAMPOF(tmp.file("FILES.KOB")));
    EXPECT_EQ(stamp.size, 5007);
    // The file cut short and then removed: the copy is as it was read.
    e2e::write_file(tmp.file("FILES.KOB"), "kurz");
    // The size alone, 4 against 5007, makes the stamps differ, however coarse the file times are.
    EXPECT_NE(stamp, filecopy::STAMPOF(tmp.file("FILES.KOB")));
    std::filesystem::remove(tmp.file("FILES.KOB"));
    EXPECT_EQ(filecopy::STAMPOF(tmp.file("FILES.KOB")).size, -1);
    EXPECT_EQ(copy.data[copy.size - 1], 'x');
    filecopy::RELEASE(copy);
    EXPECT_FALSE(copy.open);
}

TEST(FileCopy, AnEmptyFileIsOpenAndHoldsNothing) {
    e2e::TempDir tmp;
    e2e::write_file(tmp.file("SYS.KOB"), "");
    files::MappedFile copy;
    filecopy::STAMP stamp;
    ASSERT_EQ(filecopy::READWHOLE(tmp.file("SYS.KOB"), copy, stamp), 0);
    // open, not size, tells an empty file from one that could not be read.
    EXPECT_TRUE(copy.open);
    EXPECT_EQ(copy.size, 0u);
    EXPECT_EQ(stamp.size, 0);
    filecopy::RELEASE(copy);
}

TEST(FileCopy, WhatCannotBeReadIsItsDosError) {
    e2e::TempDir tmp;
    files::MappedFile copy;
    filecopy::STAMP stamp;
    // DOS error numbers: 2 is file not found, 3 path not found, 5 access denied.
    EXPECT_EQ(filecopy::READWHOLE(tmp.file("NONE.KOB"), copy, stamp), 2);
    EXPECT_FALSE(copy.open);
    EXPECT_EQ(filecopy::READWHOLE(tmp.file("NODIR/NONE.KOB"), copy, stamp), 3);
    EXPECT_EQ(filecopy::READWHOLE(tmp.path, copy, stamp), 5); // a directory
    EXPECT_EQ(filecopy::STAMPOF(tmp.path).size, -1);
}

} // namespace
