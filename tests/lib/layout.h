#pragma once
// Catalogue records laid out byte by byte at the offsets of the record
// tables, without the library's encoder, so that a layout fault shared by
// the builder and the readers shows up. Unused bytes carry garbage.
#include "lib/kobformat.h"

#include <cstdint>
#include <string>

namespace layout {

inline void i16(std::string& b, std::size_t off, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    b[off] = static_cast<char>(u & 0xFF);
    b[off + 1] = static_cast<char>(u >> 8);
}

inline void i32(std::string& b, std::size_t off, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        b[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    }
}

// Length byte, then the characters; the rest of the field keeps its garbage.
inline void text(std::string& b, std::size_t off, const std::string& t) {
    b[off] = static_cast<char>(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        b[off + 1 + i] = t[i];
    }
}

inline std::string garbage(std::size_t n, unsigned seed) {
    std::string b(n, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<char>((x >> 16) & 0xFF);
    }
    return b;
}

inline std::string group(const KOBGROUPS_TYP& g, unsigned seed = 1) {
    std::string b = garbage(76, seed);
    i16(b, 0, g.FREI);
    text(b, 2, g.NAME);
    text(b, 43, g.KURZNAME);
    i32(b, 52, g.ANZAHLDISKS);
    i32(b, 56, g.GESAMTGROESSE);
    i32(b, 60, g.PREV);
    i32(b, 64, g.NEXT);
    i32(b, 68, g.ERSTEDISK);
    i32(b, 72, g.ERSTEDATEI);
    return b;
}

inline std::string disk(const KOBDISKS_TYP& d, unsigned seed = 2) {
    std::string b = garbage(72, seed);
    i16(b, 0, d.FREI);
    text(b, 2, d.ID);
    i32(b, 23, d.ANZAHLFREI);
    i32(b, 27, d.GRUPPE);
    i32(b, 31, d.PREV);
    i32(b, 35, d.NEXT);
    i16(b, 39, d.LAUFWERK);
    i32(b, 41, d.GRUPPENDISKPREV);
    i32(b, 45, d.GRUPPENDISKNEXT);
    i32(b, 49, d.ERSTEDATEI);
    text(b, 53, d.ABLAGE);
    i16(b, 64, d.TAG);
    i16(b, 66, d.MONAT);
    i16(b, 68, d.JAHR);
    i16(b, 70, d.CLUSTERGROESSE);
    return b;
}

inline std::string file(const KOBFILES_TYP& f, unsigned seed = 3) {
    std::string b = garbage(141, seed);
    i16(b, 0, f.FREI);
    text(b, 2, f.NAME);
    text(b, 15, f.KOMMENTAR);
    i32(b, 95, f.GROESSE);
    i16(b, 99, f.TAG);
    i16(b, 101, f.MONAT);
    i16(b, 103, f.JAHR);
    i32(b, 105, f.PREV);
    i32(b, 109, f.NEXT);
    i32(b, 113, f.DISKPREV);
    i32(b, 117, f.DISKNEXT);
    i32(b, 121, f.LINKFIRST);
    i32(b, 125, f.LINKNEXT);
    i32(b, 129, f.GROUPPREV);
    i32(b, 133, f.GROUPNEXT);
    i32(b, 137, f.DISK);
    return b;
}

inline std::string partinfo(const std::string& bezeichnung, unsigned seed = 4) {
    std::string b = garbage(1185, seed);
    text(b, 0, bezeichnung);
    return b;
}

// SYS: the three start values, then the three alphabet tables of 27 entries.
inline std::string sys(std::int32_t groups, std::int32_t disks, std::int32_t files,
                       const std::int32_t* gabc, const std::int32_t* dabc,
                       const std::int32_t* fabc) {
    std::string b(336, '\0');
    i32(b, 0, groups);
    i32(b, 4, disks);
    i32(b, 8, files);
    for (int i = 0; i < 27; ++i) {
        i32(b, 12 + 4 * i, gabc ? gabc[i] : 0);
        i32(b, 120 + 4 * i, dabc ? dabc[i] : 0);
        i32(b, 228 + 4 * i, fabc ? fabc[i] : 0);
    }
    return b;
}

// The library's sizes and offsets agree with the layouts above: every record
// ends with its last field (offset + width), SYS with the files' alphabet
// table, and the links the walks follow lie where the layouts put them.
static_assert(KOBGROUPS_SIZE == 72 + 4, "GROUPS ends with ERSTEDATEI");
static_assert(KOBDISKS_SIZE == 70 + 2, "DISKS ends with CLUSTERGROESSE");
static_assert(KOBFILES_SIZE == 137 + 4, "FILES ends with DISK");
static_assert(KOBPARTINFO_SIZE == 61 + 1124, "PARTINFO ends with its DUMMY");
static_assert(KOBALL_SIZE == 29 + 4 && KOBALL_RECHTS_AT == 29 && KOBALL_NAME_AT == 2 &&
                  KOBALL_NAME_CAP == 12,
              "ALL ends with RECHTS");
static_assert(KOBSYS_SIZE == 4 && KOBSYS_VALUES * KOBSYS_SIZE == 228 + 4 * 27,
              "SYS ends with the files' alphabet table");
static_assert(KOBSYS_GROUPSABC_AT * KOBSYS_SIZE == 12 && KOBSYS_DISKSABC_AT * KOBSYS_SIZE == 120 &&
              KOBSYS_FILESABC_AT * KOBSYS_SIZE == 228 && KOBSYS_ABC_LENGTH == 27);
static_assert(KOBSYS_GROUPSANFANG_AT == 0 && KOBSYS_DISKSANFANG_AT * KOBSYS_SIZE == 4 &&
              KOBSYS_FILESANFANG_AT * KOBSYS_SIZE == 8);
static_assert(KOBGROUPS_NEXT_AT == 64 && KOBDISKS_NEXT_AT == 35 &&
              KOBDISKS_GRUPPENDISKNEXT_AT == 45 && KOBFILES_PREV_AT == 105 &&
              KOBFILES_NEXT_AT == 109 && KOBFILES_DISKNEXT_AT == 117 &&
              KOBFILES_GROUPNEXT_AT == 133);
static_assert(KOBPARTINFO_RECORDS == 10, "PARTINFO holds one record per partition");

} // namespace layout
