// The record test over the walk's current file.
#include "kobdir/recordtest.h"

#include "kobdir/options.h"
#include "kobdir/state.h"
#include "kobdir/walk.h"
#include "lib/masks.h"

namespace recordtest {

// PREPAREMASKS hands the lister's masks and search texts over together with their counts, so the
// limits on both sides must agree; raising only one of them stops the build here.
static_assert(lister::MAXMASKS == masks::MAXMASKS && options::MAXSEARCH == masks::MAXSEARCH,
              "the command line holds no more than the masks module takes");

void PREPAREMASKS() {
    masks::PREPAREMASKS(lister::MASKS, lister::MASKCOUNT);
    masks::SETSEARCHTEXTS(options::SEARCHTEXT, options::OPTIONS.SEARCHCOUNT);
}

bool NAMEDECIDES() {
    return !masks::PATHMASKS && options::OPTIONS.SEARCHCOUNT <= 0;
}

bool MASKMATCHES(const walk::RECORDSTATE& s, int i) {
    return masks::MASKMATCHES(i, s.NAMEPART, s.EXTPART, s.CURKURZNAME, s.CURDISKID);
}

bool MASKMATCHES(int i) {
    return MASKMATCHES(walk::MAINRECORD, i);
}

bool RECORDMATCHES(walk::RECORDSTATE& s) {
    bool matched = false;
    // Masks count from 1, as MASKS[0] is unused. One match is enough, yet the loop still tries the
    // masks after it; with MASKCOUNT 0 nothing matches.
    for (int i = 1; i <= lister::MASKCOUNT && i <= lister::MAXMASKS; ++i) {
        if (MASKMATCHES(s, i)) {
            matched = true;
        }
    }
    if (matched && options::OPTIONS.SEARCHCOUNT > 0) {
        // TAKERECORD leaves the comment unread, so without this call KOMMENTAR could still hold an
        // earlier record's text.
        walk::FULLRECORD(s);
        matched = masks::SEARCHTEXTSFOUND(s.FILESREC.KOMMENTAR);
    }
    return matched;
}

void TESTRECORD() {
    MATCHED = RECORDMATCHES(walk::MAINRECORD);
}

} // namespace recordtest
