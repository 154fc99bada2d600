// Field-by-field decoding and encoding of the catalogue records. Every number
// is little-endian; nothing here depends on the host's byte order or on the
// layout of a C++ struct.
#include "lib/kobformat.h"

namespace kobformat {

// Copies the characters out of the record, so the result stays valid after the record's bytes are
// unmapped or overwritten, which the view from text_view does not.
std::string get_text(const unsigned char* p, std::size_t capacity) {
    return std::string(text_view(p, capacity));
}

// The value goes through its unsigned form so that the shift brings in zeros for a negative number
// too: -2 becomes 0xFFFE and is stored as FE FF, which get_i16 turns back into -2.
void put_i16(unsigned char* p, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>(u >> 8);
}

// Stores the lowest byte first, so 0x01020304 is written as 04 03 02 01. Writing single bytes also
// means p needs no alignment, which matters because many 32-bit fields lie at odd offsets.
void put_i32(unsigned char* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>((u >> 8) & 0xFF);
    p[2] = static_cast<unsigned char>((u >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>((u >> 24) & 0xFF);
}

// The caller must provide capacity + 1 bytes at p. Length is counted in bytes and the characters
// are stored unconverted, so the text must already be in the catalogue's character set. An empty
// text writes just a zero length byte.
void put_text(unsigned char* p, std::size_t capacity, const std::string& text) {
    std::size_t len = text.size();
    if (len > capacity) {
        len = capacity;
    }
    // The length has to fit in its single byte. With a capacity of 300, a text of 300 characters
    // would otherwise be copied in full but stored with length 44 (300 - 256), and the reader
    // would see only those 44.
    if (len > 255) {
        len = 255;
    }
    p[0] = static_cast<unsigned char>(len);
    for (std::size_t i = 0; i < len; ++i) {
        p[1 + i] = static_cast<unsigned char>(text[i]);
    }
}

// The type of r selects the layout; nothing in the bytes identifies the record kind, so the caller
// must pair them correctly and supply all 76 bytes. Each field of r is overwritten, so one object
// can be reused from record to record. Numbers are taken as stored, without a range check.
void decode(const unsigned char* rec, KOBGROUPS_TYP& r) {
    r.FREI = get_i16(rec + KOBGROUPS_FREI_AT);
    r.NAME.assign(text_view(rec + KOBGROUPS_NAME_AT, KOBGROUPS_NAME_CAP));
    r.KURZNAME.assign(text_view(rec + KOBGROUPS_KURZNAME_AT, KOBGROUPS_KURZNAME_CAP));
    r.ANZAHLDISKS = get_i32(rec + KOBGROUPS_ANZAHLDISKS_AT);
    r.GESAMTGROESSE = get_i32(rec + KOBGROUPS_GESAMTGROESSE_AT);
    r.PREV = get_i32(rec + KOBGROUPS_PREV_AT);
    r.NEXT = get_i32(rec + KOBGROUPS_NEXT_AT);
    r.ERSTEDISK = get_i32(rec + KOBGROUPS_ERSTEDISK_AT);
    r.ERSTEDATEI = get_i32(rec + KOBGROUPS_ERSTEDATEI_AT);
}

// The fields are packed without padding: ID fills bytes 2 to 22 with its length byte, so
// ANZAHLFREI starts at the odd offset 23. That is why the numbers are assembled from bytes and not
// read through a cast pointer.
void decode(const unsigned char* rec, KOBDISKS_TYP& r) {
    r.FREI = get_i16(rec + KOBDISKS_FREI_AT);
    r.ID.assign(text_view(rec + KOBDISKS_ID_AT, KOBDISKS_ID_CAP));
    r.ANZAHLFREI = get_i32(rec + KOBDISKS_ANZAHLFREI_AT);
    r.GRUPPE = get_i32(rec + KOBDISKS_GRUPPE_AT);
    r.PREV = get_i32(rec + KOBDISKS_PREV_AT);
    r.NEXT = get_i32(rec + KOBDISKS_NEXT_AT);
    r.LAUFWERK = get_i16(rec + KOBDISKS_LAUFWERK_AT);
    r.GRUPPENDISKPREV = get_i32(rec + KOBDISKS_GRUPPENDISKPREV_AT);
    r.GRUPPENDISKNEXT = get_i32(rec + KOBDISKS_GRUPPENDISKNEXT_AT);
    r.ERSTEDATEI = get_i32(rec + KOBDISKS_ERSTEDATEI_AT);
    r.ABLAGE.assign(text_view(rec + KOBDISKS_ABLAGE_AT, KOBDISKS_ABLAGE_CAP));
    r.TAG = get_i16(rec + KOBDISKS_TAG_AT);
    r.MONAT = get_i16(rec + KOBDISKS_MONAT_AT);
    r.JAHR = get_i16(rec + KOBDISKS_JAHR_AT);
    r.CLUSTERGROESSE = get_i16(rec + KOBDISKS_CLUSTERGROESSE_AT);
}

// The strings are copies, so r does not depend on rec afterwards. To look at just a few fields
// while following a chain, FILEVIEW avoids these copies.
void decode(const unsigned char* rec, KOBFILES_TYP& r) {
    r.FREI = get_i16(rec + KOBFILES_FREI_AT);
    r.NAME.assign(text_view(rec + KOBFILES_NAME_AT, KOBFILES_NAME_CAP));
    r.KOMMENTAR.assign(text_view(rec + KOBFILES_KOMMENTAR_AT, KOBFILES_KOMMENTAR_CAP));
    r.GROESSE = get_i32(rec + KOBFILES_GROESSE_AT);
    r.TAG = get_i16(rec + KOBFILES_TAG_AT);
    r.MONAT = get_i16(rec + KOBFILES_MONAT_AT);
    r.JAHR = get_i16(rec + KOBFILES_JAHR_AT);
    r.PREV = get_i32(rec + KOBFILES_PREV_AT);
    r.NEXT = get_i32(rec + KOBFILES_NEXT_AT);
    r.DISKPREV = get_i32(rec + KOBFILES_DISKPREV_AT);
    r.DISKNEXT = get_i32(rec + KOBFILES_DISKNEXT_AT);
    r.LINKFIRST = get_i32(rec + KOBFILES_LINKFIRST_AT);
    r.LINKNEXT = get_i32(rec + KOBFILES_LINKNEXT_AT);
    r.GROUPPREV = get_i32(rec + KOBFILES_GROUPPREV_AT);
    r.GROUPNEXT = get_i32(rec + KOBFILES_GROUPNEXT_AT);
    r.DISK = get_i32(rec + KOBFILES_DISK_AT);
}

// Looks at no more than the first 61 of the record's 1185 bytes.
void decode(const unsigned char* rec, KOBPARTINFO_TYP& r) {
    r.BEZEICHNUNG.assign(text_view(rec + KOBPARTINFO_BEZEICHNUNG_AT, KOBPARTINFO_BEZEICHNUNG_CAP));
}

void decode(const unsigned char* rec, KOBALL_TYP& r) {
    r.FREI = get_i16(rec + KOBALL_FREI_AT);
    r.NAME.assign(text_view(rec + KOBALL_NAME_AT, KOBALL_NAME_CAP));
    r.TAG = get_i16(rec + KOBALL_TAG_AT);
    r.MONAT = get_i16(rec + KOBALL_MONAT_AT);
    r.JAHR = get_i16(rec + KOBALL_JAHR_AT);
    r.GROESSE = get_i32(rec + KOBALL_GROESSE_AT);
    r.LINKS = get_i32(rec + KOBALL_LINKS_AT);
    r.RECHTS = get_i32(rec + KOBALL_RECHTS_AT);
}

// Mirrors the decode for this type: a field added or moved must change in both, or a record no
// longer survives a round trip.
void encode(const KOBGROUPS_TYP& r, unsigned char* rec) {
    put_i16(rec + KOBGROUPS_FREI_AT, r.FREI);
    put_text(rec + KOBGROUPS_NAME_AT, KOBGROUPS_NAME_CAP, r.NAME);
    put_text(rec + KOBGROUPS_KURZNAME_AT, KOBGROUPS_KURZNAME_CAP, r.KURZNAME);
    put_i32(rec + KOBGROUPS_ANZAHLDISKS_AT, r.ANZAHLDISKS);
    put_i32(rec + KOBGROUPS_GESAMTGROESSE_AT, r.GESAMTGROESSE);
    put_i32(rec + KOBGROUPS_PREV_AT, r.PREV);
    put_i32(rec + KOBGROUPS_NEXT_AT, r.NEXT);
    put_i32(rec + KOBGROUPS_ERSTEDISK_AT, r.ERSTEDISK);
    put_i32(rec + KOBGROUPS_ERSTEDATEI_AT, r.ERSTEDATEI);
}

void encode(const KOBDISKS_TYP& r, unsigned char* rec) {
    put_i16(rec + KOBDISKS_FREI_AT, r.FREI);
    put_text(rec + KOBDISKS_ID_AT, KOBDISKS_ID_CAP, r.ID);
    put_i32(rec + KOBDISKS_ANZAHLFREI_AT, r.ANZAHLFREI);
    put_i32(rec + KOBDISKS_GRUPPE_AT, r.GRUPPE);
    put_i32(rec + KOBDISKS_PREV_AT, r.PREV);
    put_i32(rec + KOBDISKS_NEXT_AT, r.NEXT);
    put_i16(rec + KOBDISKS_LAUFWERK_AT, r.LAUFWERK);
    put_i32(rec + KOBDISKS_GRUPPENDISKPREV_AT, r.GRUPPENDISKPREV);
    put_i32(rec + KOBDISKS_GRUPPENDISKNEXT_AT, r.GRUPPENDISKNEXT);
    put_i32(rec + KOBDISKS_ERSTEDATEI_AT, r.ERSTEDATEI);
    put_text(rec + KOBDISKS_ABLAGE_AT, KOBDISKS_ABLAGE_CAP, r.ABLAGE);
    put_i16(rec + KOBDISKS_TAG_AT, r.TAG);
    put_i16(rec + KOBDISKS_MONAT_AT, r.MONAT);
    put_i16(rec + KOBDISKS_JAHR_AT, r.JAHR);
    put_i16(rec + KOBDISKS_CLUSTERGROESSE_AT, r.CLUSTERGROESSE);
}

// Names and comments are shortened without any report to the caller: a NAME of 13 characters loses
// its last one, and a KOMMENTAR keeps its first 79.
void encode(const KOBFILES_TYP& r, unsigned char* rec) {
    put_i16(rec + KOBFILES_FREI_AT, r.FREI);
    put_text(rec + KOBFILES_NAME_AT, KOBFILES_NAME_CAP, r.NAME);
    put_text(rec + KOBFILES_KOMMENTAR_AT, KOBFILES_KOMMENTAR_CAP, r.KOMMENTAR);
    put_i32(rec + KOBFILES_GROESSE_AT, r.GROESSE);
    put_i16(rec + KOBFILES_TAG_AT, r.TAG);
    put_i16(rec + KOBFILES_MONAT_AT, r.MONAT);
    put_i16(rec + KOBFILES_JAHR_AT, r.JAHR);
    put_i32(rec + KOBFILES_PREV_AT, r.PREV);
    put_i32(rec + KOBFILES_NEXT_AT, r.NEXT);
    put_i32(rec + KOBFILES_DISKPREV_AT, r.DISKPREV);
    put_i32(rec + KOBFILES_DISKNEXT_AT, r.DISKNEXT);
    put_i32(rec + KOBFILES_LINKFIRST_AT, r.LINKFIRST);
    put_i32(rec + KOBFILES_LINKNEXT_AT, r.LINKNEXT);
    put_i32(rec + KOBFILES_GROUPPREV_AT, r.GROUPPREV);
    put_i32(rec + KOBFILES_GROUPNEXT_AT, r.GROUPNEXT);
    put_i32(rec + KOBFILES_DISK_AT, r.DISK);
}

// A 10-character BEZEICHNUNG touches only bytes 0 to 10, so the caller should initialise the whole
// buffer before encoding a new record.
void encode(const KOBPARTINFO_TYP& r, unsigned char* rec) {
    put_text(rec + KOBPARTINFO_BEZEICHNUNG_AT, KOBPARTINFO_BEZEICHNUNG_CAP, r.BEZEICHNUNG);
}

void encode(const KOBALL_TYP& r, unsigned char* rec) {
    put_i16(rec + KOBALL_FREI_AT, r.FREI);
    put_text(rec + KOBALL_NAME_AT, KOBALL_NAME_CAP, r.NAME);
    put_i16(rec + KOBALL_TAG_AT, r.TAG);
    put_i16(rec + KOBALL_MONAT_AT, r.MONAT);
    put_i16(rec + KOBALL_JAHR_AT, r.JAHR);
    put_i32(rec + KOBALL_GROESSE_AT, r.GROESSE);
    put_i32(rec + KOBALL_LINKS_AT, r.LINKS);
    put_i32(rec + KOBALL_RECHTS_AT, r.RECHTS);
}

} // namespace kobformat
