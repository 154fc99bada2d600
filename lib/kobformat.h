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

// The links the walks follow, as byte offsets in their records.
constexpr std::size_t KOBGROUPS_NEXT_AT = 64;
constexpr std::size_t KOBDISKS_NEXT_AT = 35;
constexpr std::size_t KOBDISKS_GRUPPENDISKNEXT_AT = 45;
constexpr std::size_t KOBFILES_PREV_AT = 105;
constexpr std::size_t KOBFILES_NEXT_AT = 109;
constexpr std::size_t KOBFILES_DISKNEXT_AT = 117;
constexpr std::size_t KOBFILES_GROUPNEXT_AT = 133;

namespace kobformat {

std::int16_t get_i16(const unsigned char* p);
std::int32_t get_i32(const unsigned char* p);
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
