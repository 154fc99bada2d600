// Field-by-field decoding and encoding of the catalogue records. Every number
// is little-endian; nothing here depends on the host's byte order or on the
// layout of a C++ struct.
#include "lib/kobformat.h"

namespace kobformat {

std::string get_text(const unsigned char* p, std::size_t capacity) {
    return std::string(text_view(p, capacity));
}

void put_i16(unsigned char* p, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>(u >> 8);
}

void put_i32(unsigned char* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>((u >> 8) & 0xFF);
    p[2] = static_cast<unsigned char>((u >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>((u >> 24) & 0xFF);
}

void put_text(unsigned char* p, std::size_t capacity, const std::string& text) {
    std::size_t len = text.size();
    if (len > capacity) {
        len = capacity;
    }
    if (len > 255) {
        len = 255;
    }
    p[0] = static_cast<unsigned char>(len);
    for (std::size_t i = 0; i < len; ++i) {
        p[1 + i] = static_cast<unsigned char>(text[i]);
    }
}

void decode(const unsigned char* rec, KOBGROUPS_TYP& r) {
    r.FREI = get_i16(rec + 0);
    r.NAME.assign(text_view(rec + 2, 40));
    r.KURZNAME.assign(text_view(rec + 43, 8));
    r.ANZAHLDISKS = get_i32(rec + 52);
    r.GESAMTGROESSE = get_i32(rec + 56);
    r.PREV = get_i32(rec + 60);
    r.NEXT = get_i32(rec + 64);
    r.ERSTEDISK = get_i32(rec + 68);
    r.ERSTEDATEI = get_i32(rec + 72);
}

void decode(const unsigned char* rec, KOBDISKS_TYP& r) {
    r.FREI = get_i16(rec + 0);
    r.ID.assign(text_view(rec + 2, 20));
    r.ANZAHLFREI = get_i32(rec + 23);
    r.GRUPPE = get_i32(rec + 27);
    r.PREV = get_i32(rec + 31);
    r.NEXT = get_i32(rec + 35);
    r.LAUFWERK = get_i16(rec + 39);
    r.GRUPPENDISKPREV = get_i32(rec + 41);
    r.GRUPPENDISKNEXT = get_i32(rec + 45);
    r.ERSTEDATEI = get_i32(rec + 49);
    r.ABLAGE.assign(text_view(rec + 53, 10));
    r.TAG = get_i16(rec + 64);
    r.MONAT = get_i16(rec + 66);
    r.JAHR = get_i16(rec + 68);
    r.CLUSTERGROESSE = get_i16(rec + 70);
}

void decode(const unsigned char* rec, KOBFILES_TYP& r) {
    r.FREI = get_i16(rec + 0);
    r.NAME.assign(text_view(rec + 2, 12));
    r.KOMMENTAR.assign(text_view(rec + 15, 79));
    r.GROESSE = get_i32(rec + 95);
    r.TAG = get_i16(rec + 99);
    r.MONAT = get_i16(rec + 101);
    r.JAHR = get_i16(rec + 103);
    r.PREV = get_i32(rec + 105);
    r.NEXT = get_i32(rec + 109);
    r.DISKPREV = get_i32(rec + 113);
    r.DISKNEXT = get_i32(rec + 117);
    r.LINKFIRST = get_i32(rec + 121);
    r.LINKNEXT = get_i32(rec + 125);
    r.GROUPPREV = get_i32(rec + 129);
    r.GROUPNEXT = get_i32(rec + 133);
    r.DISK = get_i32(rec + 137);
}

void decode(const unsigned char* rec, KOBPARTINFO_TYP& r) {
    r.BEZEICHNUNG.assign(text_view(rec + 0, 60));
}

void decode(const unsigned char* rec, KOBALL_TYP& r) {
    r.FREI = get_i16(rec + 0);
    r.NAME.assign(text_view(rec + 2, 12));
    r.TAG = get_i16(rec + 15);
    r.MONAT = get_i16(rec + 17);
    r.JAHR = get_i16(rec + 19);
    r.GROESSE = get_i32(rec + 21);
    r.LINKS = get_i32(rec + 25);
    r.RECHTS = get_i32(rec + 29);
}

void encode(const KOBGROUPS_TYP& r, unsigned char* rec) {
    put_i16(rec + 0, r.FREI);
    put_text(rec + 2, 40, r.NAME);
    put_text(rec + 43, 8, r.KURZNAME);
    put_i32(rec + 52, r.ANZAHLDISKS);
    put_i32(rec + 56, r.GESAMTGROESSE);
    put_i32(rec + 60, r.PREV);
    put_i32(rec + 64, r.NEXT);
    put_i32(rec + 68, r.ERSTEDISK);
    put_i32(rec + 72, r.ERSTEDATEI);
}

void encode(const KOBDISKS_TYP& r, unsigned char* rec) {
    put_i16(rec + 0, r.FREI);
    put_text(rec + 2, 20, r.ID);
    put_i32(rec + 23, r.ANZAHLFREI);
    put_i32(rec + 27, r.GRUPPE);
    put_i32(rec + 31, r.PREV);
    put_i32(rec + 35, r.NEXT);
    put_i16(rec + 39, r.LAUFWERK);
    put_i32(rec + 41, r.GRUPPENDISKPREV);
    put_i32(rec + 45, r.GRUPPENDISKNEXT);
    put_i32(rec + 49, r.ERSTEDATEI);
    put_text(rec + 53, 10, r.ABLAGE);
    put_i16(rec + 64, r.TAG);
    put_i16(rec + 66, r.MONAT);
    put_i16(rec + 68, r.JAHR);
    put_i16(rec + 70, r.CLUSTERGROESSE);
}

void encode(const KOBFILES_TYP& r, unsigned char* rec) {
    put_i16(rec + 0, r.FREI);
    put_text(rec + 2, 12, r.NAME);
    put_text(rec + 15, 79, r.KOMMENTAR);
    put_i32(rec + 95, r.GROESSE);
    put_i16(rec + 99, r.TAG);
    put_i16(rec + 101, r.MONAT);
    put_i16(rec + 103, r.JAHR);
    put_i32(rec + 105, r.PREV);
    put_i32(rec + 109, r.NEXT);
    put_i32(rec + 113, r.DISKPREV);
    put_i32(rec + 117, r.DISKNEXT);
    put_i32(rec + 121, r.LINKFIRST);
    put_i32(rec + 125, r.LINKNEXT);
    put_i32(rec + 129, r.GROUPPREV);
    put_i32(rec + 133, r.GROUPNEXT);
    put_i32(rec + 137, r.DISK);
}

void encode(const KOBPARTINFO_TYP& r, unsigned char* rec) {
    put_text(rec + 0, 60, r.BEZEICHNUNG);
}

void encode(const KOBALL_TYP& r, unsigned char* rec) {
    put_i16(rec + 0, r.FREI);
    put_text(rec + 2, 12, r.NAME);
    put_i16(rec + 15, r.TAG);
    put_i16(rec + 17, r.MONAT);
    put_i16(rec + 19, r.JAHR);
    put_i32(rec + 21, r.GROESSE);
    put_i32(rec + 25, r.LINKS);
    put_i32(rec + 29, r.RECHTS);
}

} // namespace kobformat
