// Field-by-field decoding and encoding of the catalogue records. Every number
// is little-endian; nothing here depends on the host's byte order or on the
// layout of a C++ struct.
#include "lib/kobformat.h"

namespace kobformat {

// Going through unsigned keeps the shift free of sign bits: -2 becomes 0xFFFE, is stored as FE FF,
// and get_i16 reads it back as -2.
void put_i16(unsigned char* p, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>(u >> 8);
}

// Writing byte by byte also means p needs no alignment; ANZAHLFREI of KOBDISKS, for one, starts at
// byte 23.
void put_i32(unsigned char* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>((u >> 8) & 0xFF);
    p[2] = static_cast<unsigned char>((u >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>((u >> 24) & 0xFF);
}

// p must have room for capacity + 1 bytes, the length byte included.
void put_text(unsigned char* p, std::size_t capacity, std::string_view text) {
    std::size_t len = text.size();
    if (len > capacity) {
        len = capacity;
    }
    // One byte holds the length; 300 would be stored as 44 and no longer match the characters
    // copied.
    if (len > 255) {
        len = 255;
    }
    p[0] = static_cast<unsigned char>(len);
    for (std::size_t i = 0; i < len; ++i) {
        p[1 + i] = static_cast<unsigned char>(text[i]);
    }
}

// Decoding and encoding go through the field tables of kobformat.h, one
// statement per field.
#define KOB_DECODE_I16(record, field) r.field = get_i16(rec + record##_##field##_AT);
#define KOB_DECODE_I32(record, field) r.field = get_i32(rec + record##_##field##_AT);
// The view points into rec, so assign copies the characters and the decoded record can outlive the
// mapped file.
#define KOB_DECODE_TEXT(record, field)                                                             \
    r.field.assign(text_view(rec + record##_##field##_AT, record##_##field##_CAP));
#define KOB_DECODE_BYTES(record, field)
// The kind picks the macro by token pasting: I16 with FREI gives r.FREI = get_i16(...), so the
// functions below must name their parameters rec and r.
#define KOB_DECODE(record, kind, field, at, cap) KOB_DECODE_##kind(record, field)

#define KOB_ENCODE_I16(record, field) put_i16(rec + record##_##field##_AT, r.field);
#define KOB_ENCODE_I32(record, field) put_i32(rec + record##_##field##_AT, r.field);
#define KOB_ENCODE_TEXT(record, field)                                                             \
    put_text(rec + record##_##field##_AT, record##_##field##_CAP, r.field);
#define KOB_ENCODE_BYTES(record, field)
#define KOB_ENCODE(record, kind, field, at, cap) KOB_ENCODE_##kind(record, field)

// The size of rec is not checked here; kobunit's READ does that through record_of.
void decode(const unsigned char* rec, KOBGROUPS_TYP& r) {
    KOBGROUPS_FIELDS(KOB_DECODE)
}

void decode(const unsigned char* rec, KOBDISKS_TYP& r) {
    KOBDISKS_FIELDS(KOB_DECODE)
}

void decode(const unsigned char* rec, KOBFILES_TYP& r) {
    KOBFILES_FIELDS(KOB_DECODE)
}

void decode(const unsigned char* rec, KOBPARTINFO_TYP& r) {
    KOBPARTINFO_FIELDS(KOB_DECODE)
}

void encode(const KOBGROUPS_TYP& r, unsigned char* rec) {
    KOBGROUPS_FIELDS(KOB_ENCODE)
}

void encode(const KOBDISKS_TYP& r, unsigned char* rec) {
    KOBDISKS_FIELDS(KOB_ENCODE)
}

void encode(const KOBFILES_TYP& r, unsigned char* rec) {
    KOBFILES_FIELDS(KOB_ENCODE)
}

// Bytes 61 to 1184 are not written, so a new buffer must be filled beforehand.
void encode(const KOBPARTINFO_TYP& r, unsigned char* rec) {
    KOBPARTINFO_FIELDS(KOB_ENCODE)
}

} // namespace kobformat
