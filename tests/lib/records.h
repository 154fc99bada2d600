/*
 * Compares two catalogue records of the same type with one EXPECT_EQ per field, the overload being
 * picked by the record type. The checks are non-fatal, so a single call reports all differing
 * fields and the calling test goes on. Nothing compares a record as a whole, so a field added to a
 * record type needs its own line here, or a difference in it passes unnoticed. Failures name the
 * line in this header, which tells the field but not the calling test line.
 */
#pragma once
// Field-by-field comparison of catalogue records in the tests.
#include "lib/kobformat.h"

#include <gtest/gtest.h>

namespace records {

inline void expect_same(const KOBGROUPS_TYP& a, const KOBGROUPS_TYP& b) {
    EXPECT_EQ(a.FREI, b.FREI);
    EXPECT_EQ(a.NAME, b.NAME);
    EXPECT_EQ(a.KURZNAME, b.KURZNAME);
    EXPECT_EQ(a.ANZAHLDISKS, b.ANZAHLDISKS);
    EXPECT_EQ(a.GESAMTGROESSE, b.GESAMTGROESSE);
    EXPECT_EQ(a.PREV, b.PREV);
    EXPECT_EQ(a.NEXT, b.NEXT);
    EXPECT_EQ(a.ERSTEDISK, b.ERSTEDISK);
    EXPECT_EQ(a.ERSTEDATEI, b.ERSTEDATEI);
}

// PREV/NEXT and GRUPPENDISKPREV/GRUPPENDISKNEXT are separate link pairs, so a reader that swaps
// them fails here.
inline void expect_same(const KOBDISKS_TYP& a, const KOBDISKS_TYP& b) {
    EXPECT_EQ(a.FREI, b.FREI);
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.ANZAHLFREI, b.ANZAHLFREI);
    EXPECT_EQ(a.GRUPPE, b.GRUPPE);
    EXPECT_EQ(a.PREV, b.PREV);
    EXPECT_EQ(a.NEXT, b.NEXT);
    EXPECT_EQ(a.LAUFWERK, b.LAUFWERK);
    EXPECT_EQ(a.GRUPPENDISKPREV, b.GRUPPENDISKPREV);
    EXPECT_EQ(a.GRUPPENDISKNEXT, b.GRUPPENDISKNEXT);
    EXPECT_EQ(a.ERSTEDATEI, b.ERSTEDATEI);
    EXPECT_EQ(a.ABLAGE, b.ABLAGE);
    EXPECT_EQ(a.TAG, b.TAG);
    EXPECT_EQ(a.MONAT, b.MONAT);
    EXPECT_EQ(a.JAHR, b.JAHR);
    EXPECT_EQ(a.CLUSTERGROESSE, b.CLUSTERGROESSE);
}

// Links are compared as plain numbers; the records they lead to are not followed.
inline void expect_same(const KOBFILES_TYP& a, const KOBFILES_TYP& b) {
    EXPECT_EQ(a.FREI, b.FREI);
    EXPECT_EQ(a.NAME, b.NAME);
    EXPECT_EQ(a.KOMMENTAR, b.KOMMENTAR);
    EXPECT_EQ(a.GROESSE, b.GROESSE);
    EXPECT_EQ(a.TAG, b.TAG);
    EXPECT_EQ(a.MONAT, b.MONAT);
    EXPECT_EQ(a.JAHR, b.JAHR);
    EXPECT_EQ(a.PREV, b.PREV);
    EXPECT_EQ(a.NEXT, b.NEXT);
    EXPECT_EQ(a.DISKPREV, b.DISKPREV);
    EXPECT_EQ(a.DISKNEXT, b.DISKNEXT);
    EXPECT_EQ(a.LINKFIRST, b.LINKFIRST);
    EXPECT_EQ(a.LINKNEXT, b.LINKNEXT);
    EXPECT_EQ(a.GROUPPREV, b.GROUPPREV);
    EXPECT_EQ(a.GROUPNEXT, b.GROUPNEXT);
    EXPECT_EQ(a.DISK, b.DISK);
}

inline void expect_same(const KOBALL_TYP& a, const KOBALL_TYP& b) {
    EXPECT_EQ(a.FREI, b.FREI);
    EXPECT_EQ(a.NAME, b.NAME);
    EXPECT_EQ(a.TAG, b.TAG);
    EXPECT_EQ(a.MONAT, b.MONAT);
    EXPECT_EQ(a.JAHR, b.JAHR);
    EXPECT_EQ(a.GROESSE, b.GROESSE);
    EXPECT_EQ(a.LINKS, b.LINKS);
    EXPECT_EQ(a.RECHTS, b.RECHTS);
}

} // namespace records
