#pragma once
// The catalogue's whole on-disk form: file stems, record sizes, field offsets,
// and the decoding and encoding of every record, field by field from
// little-endian bytes. The readers and the builder (tools/mkkob) both use it.
//
// A text field of capacity N takes N + 1 bytes: a length byte, then N bytes
// of which the first <length> are the CP437 characters. A length byte above N
// is read as N, so a damaged record is never read beyond its field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// SYS: a sequence of int32; the first 84 values are read.
constexpr std::size_t KOBSYS_SIZE = 4;
constexpr std::size_t KOBSYS_VALUES = 84;
// Where the values lie in SYS, counted in values: the three start values, then
// the three alphabet tables of groups, disks and files. Entry i of a table
// (1..26) is the first record whose key begins with the character 64 + i.
constexpr std::size_t KOBSYS_GROUPSANFANG_AT = 0;
constexpr std::size_t KOBSYS_DISKSANFANG_AT = 1;
constexpr std::size_t KOBSYS_FILESANFANG_AT = 2;
constexpr std::size_t KOBSYS_ABC_LENGTH = 27;
constexpr std::size_t KOBSYS_GROUPSABC_AT = 3;
constexpr std::size_t KOBSYS_DISKSABC_AT = KOBSYS_GROUPSABC_AT + KOBSYS_ABC_LENGTH;
constexpr std::size_t KOBSYS_FILESABC_AT = KOBSYS_DISKSABC_AT + KOBSYS_ABC_LENGTH;
static_assert(KOBSYS_DISKSABC_AT == 30 && KOBSYS_FILESABC_AT == 57);
static_assert(KOBSYS_FILESABC_AT + KOBSYS_ABC_LENGTH == KOBSYS_VALUES,
              "the last alphabet table ends the values that are read");

namespace kobformat {
// The entry of an alphabet table for a key that begins with the letter
// 'A'..'Z'.
constexpr std::size_t abc_index(unsigned char letter) {
    return static_cast<std::size_t>(letter) - 64;
}
static_assert(abc_index('A') == 1 && abc_index('Z') == KOBSYS_ABC_LENGTH - 1);
} // namespace kobformat

struct KOBGROUPS_TYP {              // 76 bytes
    std::int16_t FREI = 0;          // 0
    std::string NAME;               // 2, text[40]
    std::string KURZNAME;           // 43, text[8]
    std::int32_t ANZAHLDISKS = 0;   // 52
    std::int32_t GESAMTGROESSE = 0; // 56
    std::int32_t PREV = 0;          // 60
    std::int32_t NEXT = 0;          // 64
    std::int32_t ERSTEDISK = 0;     // 68
    std::int32_t ERSTEDATEI = 0;    // 72
};
constexpr std::size_t KOBGROUPS_SIZE = 76;

struct KOBDISKS_TYP {                 // 72 bytes
    std::int16_t FREI = 0;            // 0
    std::string ID;                   // 2, text[20]
    std::int32_t ANZAHLFREI = 0;      // 23
    std::int32_t GRUPPE = 0;          // 27
    std::int32_t PREV = 0;            // 31
    std::int32_t NEXT = 0;            // 35
    std::int16_t LAUFWERK = 0;        // 39
    std::int32_t GRUPPENDISKPREV = 0; // 41
    std::int32_t GRUPPENDISKNEXT = 0; // 45
    std::int32_t ERSTEDATEI = 0;      // 49
    std::string ABLAGE;               // 53, text[10]
    std::int16_t TAG = 0;             // 64
    std::int16_t MONAT = 0;           // 66
    std::int16_t JAHR = 0;            // 68
    std::int16_t CLUSTERGROESSE = 0;  // 70
};
constexpr std::size_t KOBDISKS_SIZE = 72;

struct KOBFILES_TYP {           // 141 bytes
    std::int16_t FREI = 0;      // 0
    std::string NAME;           // 2, text[12]
    std::string KOMMENTAR;      // 15, text[79]
    std::int32_t GROESSE = 0;   // 95
    std::int16_t TAG = 0;       // 99
    std::int16_t MONAT = 0;     // 101
    std::int16_t JAHR = 0;      // 103
    std::int32_t PREV = 0;      // 105
    std::int32_t NEXT = 0;      // 109
    std::int32_t DISKPREV = 0;  // 113
    std::int32_t DISKNEXT = 0;  // 117
    std::int32_t LINKFIRST = 0; // 121
    std::int32_t LINKNEXT = 0;  // 125
    std::int32_t GROUPPREV = 0; // 129
    std::int32_t GROUPNEXT = 0; // 133
    std::int32_t DISK = 0;      // 137
};
constexpr std::size_t KOBFILES_SIZE = 141;

struct KOBPARTINFO_TYP {     // 1185 bytes
    std::string BEZEICHNUNG; // 0, text[60]
                             // 61..1184 DUMMY, not read
};
constexpr std::size_t KOBPARTINFO_SIZE = 1185;
constexpr int KOBPARTINFO_RECORDS = 10;

struct KOBALL_TYP {           // 33 bytes, declared only; no program reads it
    std::int16_t FREI = 0;    // 0
    std::string NAME;         // 2, text[12]
    std::int16_t TAG = 0;     // 15
    std::int16_t MONAT = 0;   // 17
    std::int16_t JAHR = 0;    // 19
    std::int32_t GROESSE = 0; // 21
    std::int32_t LINKS = 0;   // 25
    std::int32_t RECHTS = 0;  // 29
};
constexpr std::size_t KOBALL_SIZE = 33;

// Where each field lies in its record, in bytes, and the capacity of each
// text field; the walks' links are among them.
constexpr std::size_t KOBGROUPS_FREI_AT = 0;
constexpr std::size_t KOBGROUPS_NAME_AT = 2;
constexpr std::size_t KOBGROUPS_NAME_CAP = 40;
constexpr std::size_t KOBGROUPS_KURZNAME_AT = 43;
constexpr std::size_t KOBGROUPS_KURZNAME_CAP = 8;
constexpr std::size_t KOBGROUPS_ANZAHLDISKS_AT = 52;
constexpr std::size_t KOBGROUPS_GESAMTGROESSE_AT = 56;
constexpr std::size_t KOBGROUPS_PREV_AT = 60;
constexpr std::size_t KOBGROUPS_NEXT_AT = 64;
constexpr std::size_t KOBGROUPS_ERSTEDISK_AT = 68;
constexpr std::size_t KOBGROUPS_ERSTEDATEI_AT = 72;
static_assert(KOBGROUPS_ERSTEDATEI_AT + 4 == KOBGROUPS_SIZE, "the last field ends the record");

constexpr std::size_t KOBDISKS_FREI_AT = 0;
constexpr std::size_t KOBDISKS_ID_AT = 2;
constexpr std::size_t KOBDISKS_ID_CAP = 20;
constexpr std::size_t KOBDISKS_ANZAHLFREI_AT = 23;
constexpr std::size_t KOBDISKS_GRUPPE_AT = 27;
constexpr std::size_t KOBDISKS_PREV_AT = 31;
constexpr std::size_t KOBDISKS_NEXT_AT = 35;
constexpr std::size_t KOBDISKS_LAUFWERK_AT = 39;
constexpr std::size_t KOBDISKS_GRUPPENDISKPREV_AT = 41;
constexpr std::size_t KOBDISKS_GRUPPENDISKNEXT_AT = 45;
constexpr std::size_t KOBDISKS_ERSTEDATEI_AT = 49;
constexpr std::size_t KOBDISKS_ABLAGE_AT = 53;
constexpr std::size_t KOBDISKS_ABLAGE_CAP = 10;
constexpr std::size_t KOBDISKS_TAG_AT = 64;
constexpr std::size_t KOBDISKS_MONAT_AT = 66;
constexpr std::size_t KOBDISKS_JAHR_AT = 68;
constexpr std::size_t KOBDISKS_CLUSTERGROESSE_AT = 70;
static_assert(KOBDISKS_CLUSTERGROESSE_AT + 2 == KOBDISKS_SIZE, "the last field ends the record");

constexpr std::size_t KOBFILES_FREI_AT = 0;
constexpr std::size_t KOBFILES_NAME_AT = 2;
constexpr std::size_t KOBFILES_NAME_CAP = 12;
constexpr std::size_t KOBFILES_KOMMENTAR_AT = 15;
constexpr std::size_t KOBFILES_KOMMENTAR_CAP = 79;
constexpr std::size_t KOBFILES_GROESSE_AT = 95;
constexpr std::size_t KOBFILES_TAG_AT = 99;
constexpr std::size_t KOBFILES_MONAT_AT = 101;
constexpr std::size_t KOBFILES_JAHR_AT = 103;
constexpr std::size_t KOBFILES_PREV_AT = 105;
constexpr std::size_t KOBFILES_NEXT_AT = 109;
constexpr std::size_t KOBFILES_DISKPREV_AT = 113;
constexpr std::size_t KOBFILES_DISKNEXT_AT = 117;
constexpr std::size_t KOBFILES_LINKFIRST_AT = 121;
constexpr std::size_t KOBFILES_LINKNEXT_AT = 125;
constexpr std::size_t KOBFILES_GROUPPREV_AT = 129;
constexpr std::size_t KOBFILES_GROUPNEXT_AT = 133;
constexpr std::size_t KOBFILES_DISK_AT = 137;
static_assert(KOBFILES_DISK_AT + 4 == KOBFILES_SIZE, "the last field ends the record");

constexpr std::size_t KOBPARTINFO_BEZEICHNUNG_AT = 0;
constexpr std::size_t KOBPARTINFO_BEZEICHNUNG_CAP = 60;

constexpr std::size_t KOBALL_FREI_AT = 0;
constexpr std::size_t KOBALL_NAME_AT = 2;
constexpr std::size_t KOBALL_NAME_CAP = 12;
constexpr std::size_t KOBALL_TAG_AT = 15;
constexpr std::size_t KOBALL_MONAT_AT = 17;
constexpr std::size_t KOBALL_JAHR_AT = 19;
constexpr std::size_t KOBALL_GROESSE_AT = 21;
constexpr std::size_t KOBALL_LINKS_AT = 25;
constexpr std::size_t KOBALL_RECHTS_AT = 29;
static_assert(KOBALL_RECHTS_AT + 4 == KOBALL_SIZE, "the last field ends the record");

// Views of records in place: each field is decoded when it is asked for, so
// a walk that needs a link and a name reads nothing else.
struct FILEVIEW {
    const unsigned char* rec = nullptr;
    std::int16_t FREI() const;
    std::string_view NAME() const;
    std::string_view KOMMENTAR() const;
    std::int32_t GROESSE() const;
    std::int16_t TAG() const;
    std::int16_t MONAT() const;
    std::int16_t JAHR() const;
    std::int32_t PREV() const;
    std::int32_t NEXT() const;
    std::int32_t DISKPREV() const;
    std::int32_t DISKNEXT() const;
    std::int32_t LINKFIRST() const;
    std::int32_t LINKNEXT() const;
    std::int32_t GROUPPREV() const;
    std::int32_t GROUPNEXT() const;
    std::int32_t DISK() const;
};

struct DISKVIEW {
    const unsigned char* rec = nullptr;
    std::string_view ID() const;
    std::int32_t GRUPPE() const;
    std::int32_t NEXT() const;
    std::int16_t LAUFWERK() const;
    std::int32_t GRUPPENDISKNEXT() const;
    std::int32_t ERSTEDATEI() const;
    std::string_view ABLAGE() const;
};

struct GROUPVIEW {
    const unsigned char* rec = nullptr;
    std::string_view NAME() const;
    std::string_view KURZNAME() const;
    std::int32_t NEXT() const;
    std::int32_t ERSTEDISK() const;
    std::int32_t ERSTEDATEI() const;
};

namespace kobformat {

inline std::int16_t get_i16(const unsigned char* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

inline std::int32_t get_i32(const unsigned char* p) {
    const std::uint32_t u =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}

// A text field of the given capacity starting with its length byte at p,
// in place: valid as long as the bytes are.
inline std::string_view text_view(const unsigned char* p, std::size_t capacity) {
    // A damaged length byte must not lead the reader out of the field.
    const std::size_t len = p[0] > capacity ? capacity : p[0];
    return std::string_view(reinterpret_cast<const char*>(p + 1), len);
}

// A text field of the given capacity starting with its length byte at p.
std::string get_text(const unsigned char* p, std::size_t capacity);

void put_i16(unsigned char* p, std::int16_t v);
void put_i32(unsigned char* p, std::int32_t v);
// Writes the length byte and the characters; the bytes behind the text keep
// what they held. A text longer than the capacity is cut.
void put_text(unsigned char* p, std::size_t capacity, const std::string& text);

void decode(const unsigned char* rec, KOBGROUPS_TYP& r);
void decode(const unsigned char* rec, KOBDISKS_TYP& r);
void decode(const unsigned char* rec, KOBFILES_TYP& r);
void decode(const unsigned char* rec, KOBPARTINFO_TYP& r);
void decode(const unsigned char* rec, KOBALL_TYP& r);

// Encoding writes every field into rec (of the record's size); unused text
// bytes and the PARTINFO DUMMY keep what rec held before.
void encode(const KOBGROUPS_TYP& r, unsigned char* rec);
void encode(const KOBDISKS_TYP& r, unsigned char* rec);
void encode(const KOBFILES_TYP& r, unsigned char* rec);
void encode(const KOBPARTINFO_TYP& r, unsigned char* rec);
void encode(const KOBALL_TYP& r, unsigned char* rec);

} // namespace kobformat

// The views' fields, at the offsets of the records above.
inline std::int16_t FILEVIEW::FREI() const {
    return kobformat::get_i16(rec + KOBFILES_FREI_AT);
}
inline std::string_view FILEVIEW::NAME() const {
    return kobformat::text_view(rec + KOBFILES_NAME_AT, KOBFILES_NAME_CAP);
}
inline std::string_view FILEVIEW::KOMMENTAR() const {
    return kobformat::text_view(rec + KOBFILES_KOMMENTAR_AT, KOBFILES_KOMMENTAR_CAP);
}
inline std::int32_t FILEVIEW::GROESSE() const {
    return kobformat::get_i32(rec + KOBFILES_GROESSE_AT);
}
inline std::int16_t FILEVIEW::TAG() const {
    return kobformat::get_i16(rec + KOBFILES_TAG_AT);
}
inline std::int16_t FILEVIEW::MONAT() const {
    return kobformat::get_i16(rec + KOBFILES_MONAT_AT);
}
inline std::int16_t FILEVIEW::JAHR() const {
    return kobformat::get_i16(rec + KOBFILES_JAHR_AT);
}
inline std::int32_t FILEVIEW::PREV() const {
    return kobformat::get_i32(rec + KOBFILES_PREV_AT);
}
inline std::int32_t FILEVIEW::NEXT() const {
    return kobformat::get_i32(rec + KOBFILES_NEXT_AT);
}
inline std::int32_t FILEVIEW::DISKPREV() const {
    return kobformat::get_i32(rec + KOBFILES_DISKPREV_AT);
}
inline std::int32_t FILEVIEW::DISKNEXT() const {
    return kobformat::get_i32(rec + KOBFILES_DISKNEXT_AT);
}
inline std::int32_t FILEVIEW::LINKFIRST() const {
    return kobformat::get_i32(rec + KOBFILES_LINKFIRST_AT);
}
inline std::int32_t FILEVIEW::LINKNEXT() const {
    return kobformat::get_i32(rec + KOBFILES_LINKNEXT_AT);
}
inline std::int32_t FILEVIEW::GROUPPREV() const {
    return kobformat::get_i32(rec + KOBFILES_GROUPPREV_AT);
}
inline std::int32_t FILEVIEW::GROUPNEXT() const {
    return kobformat::get_i32(rec + KOBFILES_GROUPNEXT_AT);
}
inline std::int32_t FILEVIEW::DISK() const {
    return kobformat::get_i32(rec + KOBFILES_DISK_AT);
}

inline std::string_view DISKVIEW::ID() const {
    return kobformat::text_view(rec + KOBDISKS_ID_AT, KOBDISKS_ID_CAP);
}
inline std::int32_t DISKVIEW::GRUPPE() const {
    return kobformat::get_i32(rec + KOBDISKS_GRUPPE_AT);
}
inline std::int32_t DISKVIEW::NEXT() const {
    return kobformat::get_i32(rec + KOBDISKS_NEXT_AT);
}
inline std::int16_t DISKVIEW::LAUFWERK() const {
    return kobformat::get_i16(rec + KOBDISKS_LAUFWERK_AT);
}
inline std::int32_t DISKVIEW::GRUPPENDISKNEXT() const {
    return kobformat::get_i32(rec + KOBDISKS_GRUPPENDISKNEXT_AT);
}
inline std::int32_t DISKVIEW::ERSTEDATEI() const {
    return kobformat::get_i32(rec + KOBDISKS_ERSTEDATEI_AT);
}
inline std::string_view DISKVIEW::ABLAGE() const {
    return kobformat::text_view(rec + KOBDISKS_ABLAGE_AT, KOBDISKS_ABLAGE_CAP);
}

inline std::string_view GROUPVIEW::NAME() const {
    return kobformat::text_view(rec + KOBGROUPS_NAME_AT, KOBGROUPS_NAME_CAP);
}
inline std::string_view GROUPVIEW::KURZNAME() const {
    return kobformat::text_view(rec + KOBGROUPS_KURZNAME_AT, KOBGROUPS_KURZNAME_CAP);
}
inline std::int32_t GROUPVIEW::NEXT() const {
    return kobformat::get_i32(rec + KOBGROUPS_NEXT_AT);
}
inline std::int32_t GROUPVIEW::ERSTEDISK() const {
    return kobformat::get_i32(rec + KOBGROUPS_ERSTEDISK_AT);
}
inline std::int32_t GROUPVIEW::ERSTEDATEI() const {
    return kobformat::get_i32(rec + KOBGROUPS_ERSTEDATEI_AT);
}
