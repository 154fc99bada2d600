#pragma once
// The catalogue's whole on-disk form: file stems, record sizes, field offsets,
// and the decoding and encoding of every record, field by field from
// little-endian bytes. The readers and the builder (tools/mkkob) both use it.
//
// Each record's fields are listed once, in the tables below; the record
// structs, the offset constants, the views, the decoders and encoders and the
// check that the fields tile the record are all made from those lists, and
// kobexport takes its columns from them too.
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

// The field tables. Each line is X(record, kind, field, offset, capacity):
// kind I16 or I32 a little-endian integer, TEXT a text of the capacity, BYTES
// bytes that no program reads (capacity = their number). A list is expanded
// with a macro X of these five parameters.
#define KOBGROUPS_FIELDS(X)                                                                        \
    X(KOBGROUPS, I16, FREI, 0, 0)                                                                  \
    X(KOBGROUPS, TEXT, NAME, 2, 40)                                                                \
    X(KOBGROUPS, TEXT, KURZNAME, 43, 8)                                                            \
    X(KOBGROUPS, I32, ANZAHLDISKS, 52, 0)                                                          \
    X(KOBGROUPS, I32, GESAMTGROESSE, 56, 0)                                                        \
    X(KOBGROUPS, I32, PREV, 60, 0)                                                                 \
    X(KOBGROUPS, I32, NEXT, 64, 0)                                                                 \
    X(KOBGROUPS, I32, ERSTEDISK, 68, 0)                                                            \
    X(KOBGROUPS, I32, ERSTEDATEI, 72, 0)
constexpr std::size_t KOBGROUPS_SIZE = 76;

#define KOBDISKS_FIELDS(X)                                                                         \
    X(KOBDISKS, I16, FREI, 0, 0)                                                                   \
    X(KOBDISKS, TEXT, ID, 2, 20)                                                                   \
    X(KOBDISKS, I32, ANZAHLFREI, 23, 0)                                                            \
    X(KOBDISKS, I32, GRUPPE, 27, 0)                                                                \
    X(KOBDISKS, I32, PREV, 31, 0)                                                                  \
    X(KOBDISKS, I32, NEXT, 35, 0)                                                                  \
    X(KOBDISKS, I16, LAUFWERK, 39, 0)                                                              \
    X(KOBDISKS, I32, GRUPPENDISKPREV, 41, 0)                                                       \
    X(KOBDISKS, I32, GRUPPENDISKNEXT, 45, 0)                                                       \
    X(KOBDISKS, I32, ERSTEDATEI, 49, 0)                                                            \
    X(KOBDISKS, TEXT, ABLAGE, 53, 10)                                                              \
    X(KOBDISKS, I16, TAG, 64, 0)                                                                   \
    X(KOBDISKS, I16, MONAT, 66, 0)                                                                 \
    X(KOBDISKS, I16, JAHR, 68, 0)                                                                  \
    X(KOBDISKS, I16, CLUSTERGROESSE, 70, 0)
constexpr std::size_t KOBDISKS_SIZE = 72;

#define KOBFILES_FIELDS(X)                                                                         \
    X(KOBFILES, I16, FREI, 0, 0)                                                                   \
    X(KOBFILES, TEXT, NAME, 2, 12)                                                                 \
    X(KOBFILES, TEXT, KOMMENTAR, 15, 79)                                                           \
    X(KOBFILES, I32, GROESSE, 95, 0)                                                               \
    X(KOBFILES, I16, TAG, 99, 0)                                                                   \
    X(KOBFILES, I16, MONAT, 101, 0)                                                                \
    X(KOBFILES, I16, JAHR, 103, 0)                                                                 \
    X(KOBFILES, I32, PREV, 105, 0)                                                                 \
    X(KOBFILES, I32, NEXT, 109, 0)                                                                 \
    X(KOBFILES, I32, DISKPREV, 113, 0)                                                             \
    X(KOBFILES, I32, DISKNEXT, 117, 0)                                                             \
    X(KOBFILES, I32, LINKFIRST, 121, 0)                                                            \
    X(KOBFILES, I32, LINKNEXT, 125, 0)                                                             \
    X(KOBFILES, I32, GROUPPREV, 129, 0)                                                            \
    X(KOBFILES, I32, GROUPNEXT, 133, 0)                                                            \
    X(KOBFILES, I32, DISK, 137, 0)
constexpr std::size_t KOBFILES_SIZE = 141;

#define KOBPARTINFO_FIELDS(X)                                                                      \
    X(KOBPARTINFO, TEXT, BEZEICHNUNG, 0, 60)                                                       \
    X(KOBPARTINFO, BYTES, DUMMY, 61, 1124)
constexpr std::size_t KOBPARTINFO_SIZE = 1185;
constexpr int KOBPARTINFO_RECORDS = 10;

// Declared by the access unit of KOB; no program of the suite reads it, so
// it has neither a view nor a decoder.
#define KOBALL_FIELDS(X)                                                                           \
    X(KOBALL, I16, FREI, 0, 0)                                                                     \
    X(KOBALL, TEXT, NAME, 2, 12)                                                                   \
    X(KOBALL, I16, TAG, 15, 0)                                                                     \
    X(KOBALL, I16, MONAT, 17, 0)                                                                   \
    X(KOBALL, I16, JAHR, 19, 0)                                                                    \
    X(KOBALL, I32, GROESSE, 21, 0)                                                                 \
    X(KOBALL, I32, LINKS, 25, 0)                                                                   \
    X(KOBALL, I32, RECHTS, 29, 0)
constexpr std::size_t KOBALL_SIZE = 33;

// What each kind of field becomes in a decoded record: a member of its C++
// type; BYTES fields become nothing.
#define KOB_MEMBER_I16(field) std::int16_t field = 0;
#define KOB_MEMBER_I32(field) std::int32_t field = 0;
#define KOB_MEMBER_TEXT(field) std::string field;
#define KOB_MEMBER_BYTES(field)

// The offset of every field in bytes (RECORD_FIELD_AT) and the capacity of
// every text field (RECORD_FIELD_CAP).
#define KOB_CAP_I16(record, field, cap)
#define KOB_CAP_I32(record, field, cap)
#define KOB_CAP_TEXT(record, field, cap) constexpr std::size_t record##_##field##_CAP = cap;
#define KOB_CAP_BYTES(record, field, cap)
#define KOB_CONSTANTS(record, kind, field, at, cap)                                                \
    constexpr std::size_t record##_##field##_AT = at;                                              \
    KOB_CAP_##kind(record, field, cap)
KOBGROUPS_FIELDS(KOB_CONSTANTS)
KOBDISKS_FIELDS(KOB_CONSTANTS)
KOBFILES_FIELDS(KOB_CONSTANTS)
KOBPARTINFO_FIELDS(KOB_CONSTANTS)
KOBALL_FIELDS(KOB_CONSTANTS)

namespace kobformat {

// The entry of an alphabet table for a key that begins with the letter
// 'A'..'Z'.
constexpr std::size_t abc_index(unsigned char letter) {
    return static_cast<std::size_t>(letter) - 64;
}
static_assert(abc_index('A') == 1 && abc_index('Z') == KOBSYS_ABC_LENGTH - 1);

// The first character of a key by its code, by which the chains are ordered
// and the alphabet tables entered; an empty key gives 0, before every other.
constexpr unsigned first_code(std::string_view key) {
    return key.empty() ? 0u : static_cast<unsigned char>(key[0]);
}

// The fields of a record in their order, for code that goes through them
// all: the layout check below, kobexport's columns.
enum class KIND { I16, I32, TEXT, BYTES };

struct FIELD {
    const char* name;
    KIND kind;
    std::size_t at;
    std::size_t cap; // of a text, or the number of unread bytes; 0 otherwise
};

constexpr std::size_t bytes_of(const FIELD& f) {
    switch (f.kind) {
    case KIND::I16:
        return 2;
    case KIND::I32:
        return 4;
    case KIND::TEXT:
        return f.cap + 1;
    case KIND::BYTES:
        return f.cap;
    }
    return 0;
}

// Whether the fields lie one behind the other from byte 0 and the last ends
// the record.
template <std::size_t N> constexpr bool tiles(const FIELD (&fields)[N], std::size_t size) {
    std::size_t end = 0;
    for (const FIELD& f : fields) {
        if (f.at != end) {
            return false;
        }
        end += bytes_of(f);
    }
    return end == size;
}

#define KOB_FIELD(record, kind, field, at, cap)                                                    \
    kobformat::FIELD{#field, kobformat::KIND::kind, at, cap},
constexpr FIELD GROUPS_TABLE[] = {KOBGROUPS_FIELDS(KOB_FIELD)};
constexpr FIELD DISKS_TABLE[] = {KOBDISKS_FIELDS(KOB_FIELD)};
constexpr FIELD FILES_TABLE[] = {KOBFILES_FIELDS(KOB_FIELD)};
constexpr FIELD PARTINFO_TABLE[] = {KOBPARTINFO_FIELDS(KOB_FIELD)};
constexpr FIELD ALL_TABLE[] = {KOBALL_FIELDS(KOB_FIELD)};
#undef KOB_FIELD
static_assert(tiles(GROUPS_TABLE, KOBGROUPS_SIZE), "the fields of GROUPS tile its record");
static_assert(tiles(DISKS_TABLE, KOBDISKS_SIZE), "the fields of DISKS tile its record");
static_assert(tiles(FILES_TABLE, KOBFILES_SIZE), "the fields of FILES tile its record");
static_assert(tiles(PARTINFO_TABLE, KOBPARTINFO_SIZE), "the fields of PARTINFO tile its record");
static_assert(tiles(ALL_TABLE, KOBALL_SIZE), "the fields of ALL tile its record");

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

void put_i16(unsigned char* p, std::int16_t v);
void put_i32(unsigned char* p, std::int32_t v);
// Writes the length byte and the characters; the bytes behind the text keep
// what they held. A text longer than the capacity is cut.
void put_text(unsigned char* p, std::size_t capacity, std::string_view text);

} // namespace kobformat

// The records decoded, every field but the unread bytes a member.
#define KOB_MEMBER(record, kind, field, at, cap) KOB_MEMBER_##kind(field)
struct KOBGROUPS_TYP {
    KOBGROUPS_FIELDS(KOB_MEMBER)
};
struct KOBDISKS_TYP {
    KOBDISKS_FIELDS(KOB_MEMBER)
};
struct KOBFILES_TYP {
    KOBFILES_FIELDS(KOB_MEMBER)
};
struct KOBPARTINFO_TYP {
    KOBPARTINFO_FIELDS(KOB_MEMBER)
};
struct KOBALL_TYP {
    KOBALL_FIELDS(KOB_MEMBER)
};
#undef KOB_MEMBER

// Views of records in place: each field is decoded when it is asked for, so
// a walk that needs a link and a name reads nothing else.
#define KOB_VIEW_I16(record, field)                                                                \
    std::int16_t field() const {                                                                   \
        return kobformat::get_i16(rec + record##_##field##_AT);                                    \
    }
#define KOB_VIEW_I32(record, field)                                                                \
    std::int32_t field() const {                                                                   \
        return kobformat::get_i32(rec + record##_##field##_AT);                                    \
    }
#define KOB_VIEW_TEXT(record, field)                                                               \
    std::string_view field() const {                                                               \
        return kobformat::text_view(rec + record##_##field##_AT, record##_##field##_CAP);          \
    }
#define KOB_VIEW_BYTES(record, field)
#define KOB_VIEW(record, kind, field, at, cap) KOB_VIEW_##kind(record, field)
struct FILEVIEW {
    const unsigned char* rec = nullptr;
    KOBFILES_FIELDS(KOB_VIEW)
};
struct DISKVIEW {
    const unsigned char* rec = nullptr;
    KOBDISKS_FIELDS(KOB_VIEW)
};
struct GROUPVIEW {
    const unsigned char* rec = nullptr;
    KOBGROUPS_FIELDS(KOB_VIEW)
};
#undef KOB_VIEW

namespace kobformat {

void decode(const unsigned char* rec, KOBGROUPS_TYP& r);
void decode(const unsigned char* rec, KOBDISKS_TYP& r);
void decode(const unsigned char* rec, KOBFILES_TYP& r);
void decode(const unsigned char* rec, KOBPARTINFO_TYP& r);

// Encoding writes every field into rec (of the record's size); unused text
// bytes and the PARTINFO DUMMY keep what rec held before.
void encode(const KOBGROUPS_TYP& r, unsigned char* rec);
void encode(const KOBDISKS_TYP& r, unsigned char* rec);
void encode(const KOBFILES_TYP& r, unsigned char* rec);
void encode(const KOBPARTINFO_TYP& r, unsigned char* rec);

} // namespace kobformat
