// Record decoding and encoding against records laid out byte by byte.
#include "lib/kobformat.h"

#include "tests/lib/layout.h"
#include "tests/lib/records.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The pointer is valid as long as the string lives. Passing a temporary, as in
// bytes(layout::group(g)), works inside a single decode call; a view that is kept needs a named
// string.
const unsigned char* bytes(const std::string& b) {
    return reinterpret_cast<const unsigned char*>(b.data());
}

// For the encoders, which write into the string's own buffer and cannot enlarge it. The string
// must already have the full size of the record.
unsigned char* bytes(std::string& b) {
    return reinterpret_cast<unsigned char*>(b.data());
}

// Every field distinct, numbers with all four bytes set, texts at full
// capacity and shorter, characters above 127.
KOBGROUPS_TYP sample_group() {
    KOBGROUPS_TYP g;
    g.FREI = -2;
    g.NAME = std::string(40, 'N');
    // The hex escape ends before the S, which is no hex digit, so this is five characters in a
    // field of eight and leaves three bytes unused.
    g.KURZNAME = "M\x84SIK"; // MäSIK
    g.ANZAHLDISKS = 0x01020304;
    g.GESAMTGROESSE = -123456789;
    g.PREV = 0x11223344;
    g.NEXT = 7;
    g.ERSTEDISK = 0x7FFFFFFF;
    // The smallest 32-bit value, written as a difference because 2147483648 alone does not fit an
    // int.
    g.ERSTEDATEI = -2147483647 - 1;
    return g;
}

KOBDISKS_TYP sample_disk() {
    KOBDISKS_TYP d;
    d.FREI = 0x7FFF;
    // Exactly 20 characters, the full capacity, while ABLAGE below uses 7 of 10.
    d.ID = "DISK 0001 MIT BLANKS";
    d.ANZAHLFREI = 1457664;
    d.GRUPPE = 3;
    d.PREV = 0x0A0B0C0D;
    d.NEXT = 0x10203040;
    d.LAUFWERK = 2;
    d.GRUPPENDISKPREV = -5;
    d.GRUPPENDISKNEXT = 65536;
    d.ERSTEDATEI = 0x00FF00FF;
    d.ABLAGE = "KISTE 3";
    d.TAG = 31;
    d.MONAT = 12;
    d.JAHR = 1994;
    d.CLUSTERGROESSE = -32768;
    return d;
}

KOBFILES_TYP sample_file() {
    KOBFILES_TYP f;
    f.FREI = 0x1234;
    f.NAME = "POPCORN1.MOD";
    f.KOMMENTAR = std::string(79, 'k');
    f.KOMMENTAR[0] = '\x81'; // ü
    f.GROESSE = 0x7FFFFFFE;
    f.TAG = 5;
    f.MONAT = 6;
    f.JAHR = 93;
    // This link and the next three each have a different single byte set to 1, so a wrong byte
    // order or two swapped fields cannot go unnoticed.
    f.PREV = 0x01000000;
    f.NEXT = 0x00010000;
    f.DISKPREV = 0x00000100;
    f.DISKNEXT = 0x00000001;
    f.LINKFIRST = -1;
    f.LINKNEXT = -256;
    f.GROUPPREV = 0x5A5A5A5A;
    f.GROUPNEXT = 0x00A500A5;
    f.DISK = 0x0102;
    return f;
}

// The expected bytes come from the layout helpers and not from the encoder, so an error made alike
// in both directions would still show.
TEST(LibKobFormat, DecodesRecordsLaidOutByteByByte) {
    {
        const KOBGROUPS_TYP g = sample_group();
        KOBGROUPS_TYP r;
        kobformat::decode(bytes(layout::group(g)), r);
        records::expect_same(r, g);
    }
    {
        const KOBDISKS_TYP d = sample_disk();
        KOBDISKS_TYP r;
        kobformat::decode(bytes(layout::disk(d)), r);
        records::expect_same(r, d);
    }
    {
        const KOBFILES_TYP f = sample_file();
        KOBFILES_TYP r;
        kobformat::decode(bytes(layout::file(f)), r);
        records::expect_same(r, f);
    }
    {
        KOBPARTINFO_TYP r;
        kobformat::decode(bytes(layout::partinfo("***  nicht belegt  ***")), r);
        EXPECT_EQ(r.BEZEICHNUNG, "***  nicht belegt  ***");
    }
}

// The file view reads every field in place, each at its own offset.
TEST(LibKobFormat, FileViewReadsEveryFieldInPlace) {
    const KOBFILES_TYP f = sample_file();
    // Needs a name of its own, because the view only points into these bytes and reads them at
    // each call.
    const std::string laid = layout::file(f);
    const FILEVIEW v{bytes(laid)};
    KOBFILES_TYP r;
    r.FREI = v.FREI();
    r.NAME = std::string(v.NAME());
    r.KOMMENTAR = std::string(v.KOMMENTAR());
    r.GROESSE = v.GROESSE();
    r.TAG = v.TAG();
    r.MONAT = v.MONAT();
    r.JAHR = v.JAHR();
    r.PREV = v.PREV();
    r.NEXT = v.NEXT();
    r.DISKPREV = v.DISKPREV();
    r.DISKNEXT = v.DISKNEXT();
    r.LINKFIRST = v.LINKFIRST();
    r.LINKNEXT = v.LINKNEXT();
    r.GROUPPREV = v.GROUPPREV();
    r.GROUPNEXT = v.GROUPNEXT();
    r.DISK = v.DISK();
    records::expect_same(r, f);
}

// The disk and group views read every field in place too.
TEST(LibKobFormat, DiskAndGroupViewsReadEveryFieldInPlace) {
    const KOBDISKS_TYP d = sample_disk();
    const std::string laid_disk = layout::disk(d);
    const DISKVIEW dv{bytes(laid_disk)};
    // The initializers go by position, so their order must be that of the members in KOBDISKS_TYP.
    // The texts are copied out of the view into strings.
    const KOBDISKS_TYP dr{dv.FREI(),
                          std::string(dv.ID()),
                          dv.ANZAHLFREI(),
                          dv.GRUPPE(),
                          dv.PREV(),
                          dv.NEXT(),
                          dv.LAUFWERK(),
                          dv.GRUPPENDISKPREV(),
                          dv.GRUPPENDISKNEXT(),
                          dv.ERSTEDATEI(),
                          std::string(dv.ABLAGE()),
                          dv.TAG(),
                          dv.MONAT(),
                          dv.JAHR(),
                          dv.CLUSTERGROESSE()};
    records::expect_same(dr, d);

    const KOBGROUPS_TYP g = sample_group();
    const std::string laid_group = layout::group(g);
    const GROUPVIEW gv{bytes(laid_group)};
    const KOBGROUPS_TYP gr{gv.FREI(),        std::string(gv.NAME()), std::string(gv.KURZNAME()),
                           gv.ANZAHLDISKS(), gv.GESAMTGROESSE(),     gv.PREV(),
                           gv.NEXT(),        gv.ERSTEDISK(),         gv.ERSTEDATEI()};
    records::expect_same(gr, g);
}

// The field tables list each record's fields at the offsets of the byte
// layouts, with their capacities.
TEST(LibKobFormat, FieldTablesFollowTheRecords) {
    EXPECT_STREQ(kobformat::GROUPS_TABLE[2].name, "KURZNAME");
    // Two bytes of FREI, then the length byte and 40 characters of NAME: 2 + 41 = 43.
    EXPECT_EQ(kobformat::GROUPS_TABLE[2].at, 43u);
    EXPECT_EQ(kobformat::GROUPS_TABLE[2].cap, 8u);
    EXPECT_EQ(kobformat::GROUPS_TABLE[2].kind, kobformat::KIND::TEXT);
    EXPECT_STREQ(kobformat::DISKS_TABLE[6].name, "LAUFWERK");
    EXPECT_EQ(kobformat::DISKS_TABLE[6].kind, kobformat::KIND::I16);
    EXPECT_EQ(kobformat::DISKS_TABLE[6].at, 39u);
    EXPECT_STREQ(kobformat::FILES_TABLE[15].name, "DISK");
    EXPECT_EQ(kobformat::FILES_TABLE[15].kind, kobformat::KIND::I32);
    EXPECT_EQ(kobformat::FILES_TABLE[15].at, 137u);
    EXPECT_EQ(std::size(kobformat::FILES_TABLE), 16u);
    EXPECT_EQ(kobformat::PARTINFO_TABLE[1].kind, kobformat::KIND::BYTES);
    EXPECT_EQ(kobformat::PARTINFO_TABLE[1].at, 61u);
    // The rest of the record behind the description: 61 + 1124 = 1185 bytes.
    EXPECT_EQ(kobformat::PARTINFO_TABLE[1].cap, 1124u);
    // A text takes one byte more than its capacity, for the length in front.
    EXPECT_EQ(kobformat::bytes_of(kobformat::FILES_TABLE[2]), 80u); // KOMMENTAR, text[79]
}

// Keys are ordered by the code of their first character, an empty key first.
TEST(LibKobFormat, FirstCodeIsUnsigned) {
    // A signed char would make the codes above 127 negative and sort them before the letters; 8E
    // (hex) must give 142, behind the 65 of A.
    EXPECT_EQ(kobformat::first_code(""), 0u);
    EXPECT_EQ(kobformat::first_code("A"), 65u);
    EXPECT_EQ(kobformat::first_code("\x8E"
                                    "RGER.TXT"),
              0x8Eu); // Ä
    EXPECT_EQ(kobformat::first_code("\xFF"), 255u);
}

// The encoder writes the same bytes as the hand layout and leaves the unused
// text bytes as they were.
TEST(LibKobFormat, EncodesToTheByteLayout) {
    {
        const KOBGROUPS_TYP g = sample_group();
        // The buffer starts out filled, not zeroed, so that a byte the encoder should leave alone
        // is seen if it changes. The size and the second argument have to give the same filling
        // that layout::group leaves in its unused bytes.
        std::string b = layout::garbage(76, 1);
        kobformat::encode(g, bytes(b));
        EXPECT_EQ(b, layout::group(g));
    }
    {
        const KOBDISKS_TYP d = sample_disk();
        std::string b = layout::garbage(72, 2);
        kobformat::encode(d, bytes(b));
        EXPECT_EQ(b, layout::disk(d));
    }
    {
        const KOBFILES_TYP f = sample_file();
        std::string b = layout::garbage(141, 3);
        kobformat::encode(f, bytes(b));
        EXPECT_EQ(b, layout::file(f));
    }
    {
        KOBPARTINFO_TYP p;
        p.BEZEICHNUNG = "Spiele";
        // "Spiele" uses 6 of 60 characters; the other 54 and the 1124 bytes behind the text must
        // keep their filling.
        std::string b = layout::garbage(1185, 4);
        kobformat::encode(p, bytes(b));
        EXPECT_EQ(b, layout::partinfo("Spiele"));
    }
}

TEST(LibKobFormat, Integers) {
    // The low byte comes first: 34 12 is 0x1234, and FE FF is 0xFFFE, which as a signed value is
    // -2.
    const unsigned char le16[] = {0x34, 0x12, 0xFE, 0xFF};
    EXPECT_EQ(kobformat::get_i16(le16), 0x1234);
    EXPECT_EQ(kobformat::get_i16(le16 + 2), -2);
    const unsigned char le32[] = {0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(kobformat::get_i32(le32), 0x12345678);
    EXPECT_EQ(kobformat::get_i32(le32 + 4), -2147483647 - 1);

    unsigned char out[4] = {};
    // -32768 is 0x8000, stored as 00 80.
    kobformat::put_i16(out, -32768);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x80);
    kobformat::put_i32(out, -2);
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0xFF);
}

// The expected size is the smaller of the length byte and the capacity of 12.
struct TextCase {
    unsigned char length_byte;
    std::size_t expected_size;
};

// The conversion to int prints the byte as a number; as a character, 13 or 255 would garble the
// listing.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << "length byte " << int(c.length_byte);
}

class TextLengthByte : public ::testing::TestWithParam<TextCase> {};

// A length byte above the capacity reads the whole field and nothing past it.
// The field lies in a buffer of exactly its size, so the sanitizer catches
// any read beyond it.
TEST_P(TextLengthByte, IsBoundedByCapacity) {
    const TextCase& c = GetParam();
    // One length byte and 12 characters, without a spare byte behind them. The loop puts A at
    // index 1 and L at index 12.
    auto field = std::make_unique<unsigned char[]>(13);
    for (int i = 1; i < 13; ++i) {
        field[i] = static_cast<unsigned char>('A' + i - 1);
    }
    field[0] = c.length_byte;
    const std::string t(kobformat::text_view(field.get(), 12));
    EXPECT_EQ(t, std::string("ABCDEFGHIJKL").substr(0, c.expected_size)) << int(c.length_byte);
}

// 12 and 13 lie on either side of the capacity, and 255 is the largest value the byte can hold.
INSTANTIATE_TEST_SUITE_P(LibKobFormat, TextLengthByte,
                         ::testing::Values(TextCase{0, 0}, TextCase{5, 5}, TextCase{12, 12},
                                           TextCase{13, 12}, TextCase{200, 12}, TextCase{255, 12}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             return "Length" + std::to_string(info.param.length_byte);
                         });

TEST(LibKobFormat, DamagedLengthBytesStayInsideTheirFields) {
    KOBFILES_TYP f = sample_file();
    f.NAME = "A.B";
    f.KOMMENTAR = "ok";
    std::string b = layout::file(f);
    // The stored name has 3 characters, but a length of 250 must give the whole field, bytes 3 to
    // 14, including the filling behind "A.B".
    b[2] = static_cast<char>(250);  // NAME, capacity 12
    b[15] = static_cast<char>(200); // KOMMENTAR, capacity 79
    KOBFILES_TYP r;
    kobformat::decode(bytes(b), r);
    EXPECT_EQ(r.NAME, b.substr(3, 12));
    EXPECT_EQ(r.KOMMENTAR, b.substr(16, 79));
    // The number right behind the damaged texts must still be correct, as field offsets do not
    // depend on the length bytes.
    EXPECT_EQ(r.GROESSE, f.GROESSE);

    // The last text of a disk record, and the description of a partition.
    KOBDISKS_TYP d = sample_disk();
    std::string db = layout::disk(d);
    // ABLAGE begins at 53 with its length byte, followed by 10 characters from 54 to 63; TAG comes
    // next.
    db[53] = static_cast<char>(255);
    KOBDISKS_TYP dr;
    kobformat::decode(bytes(db), dr);
    EXPECT_EQ(dr.ABLAGE, db.substr(54, 10));
    EXPECT_EQ(dr.TAG, d.TAG);

    std::string pb = layout::partinfo("x");
    // One more than the capacity of 60, the smallest length that has to be cut.
    pb[0] = static_cast<char>(61);
    KOBPARTINFO_TYP pr;
    kobformat::decode(bytes(pb), pr);
    EXPECT_EQ(pr.BEZEICHNUNG, pb.substr(1, 60));
}

TEST(LibKobFormat, TextLengthFiveIgnoresTheRest) {
    // The record is filler throughout, so the length byte set below is what decides the name:
    // characters 3 to 7 of the record.
    std::string b = layout::garbage(141, 9);
    b[2] = 5;
    KOBFILES_TYP r;
    kobformat::decode(bytes(b), r);
    EXPECT_EQ(r.NAME, b.substr(3, 5));
}

TEST(LibKobFormat, PutTextCutsAtCapacityAndKeepsTheRest) {
    // One length byte, 8 characters and one byte that no longer belongs to the field.
    std::string b(10, '#');
    kobformat::put_text(bytes(b), 8, "ABCDEFGHIJK");
    // The literal is split because A to F are hex digits and would otherwise be read as part of
    // the escape. The last # shows that nothing was written past the field.
    EXPECT_EQ(b, std::string("\x08") + "ABCDEFGH#");
    std::string c(10, '#');
    kobformat::put_text(bytes(c), 8, "AB");
    // With 2 of 8 characters used, the 6 unused bytes and the one behind the field keep their #,
    // which makes seven.
    EXPECT_EQ(c, std::string("\x02") + "AB#######");
}

} // namespace
