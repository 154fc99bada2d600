// The record test over the walk's current file.
#include "kobdir/recordtest.h"

#include "kobdir/options.h"
#include "kobdir/state.h"
#include "kobdir/walk.h"
#include "lib/masks.h"

namespace recordtest {

static_assert(lister::MAXMASKS == masks::MAXMASKS && options::MAXSEARCH == masks::MAXSEARCH,
              "the command line holds no more than the masks module takes");

void PREPAREMASKS() {
    masks::PREPAREMASKS(lister::MASKS, lister::MASKCOUNT);
    masks::SETSEARCHTEXTS(options::SEARCHTEXT, options::OPTIONS.SEARCHCOUNT);
}

bool NAMEDECIDES() {
    return !masks::PATHMASKS && options::OPTIONS.SEARCHCOUNT <= 0;
}

bool MASKMATCHES(int i) {
    return masks::MASKMATCHES(i, walk::NAMEPART, walk::EXTPART, walk::CURKURZNAME, walk::CURDISKID);
}

void TESTRECORD() {
    MATCHED = false;
    for (int i = 1; i <= lister::MASKCOUNT && i <= lister::MAXMASKS; ++i) {
        if (MASKMATCHES(i)) {
            MATCHED = true;
        }
    }
    if (MATCHED && options::OPTIONS.SEARCHCOUNT > 0) {
        walk::FULLRECORD();
        MATCHED = masks::SEARCHTEXTSFOUND(walk::FILESREC.KOMMENTAR);
    }
}

} // namespace recordtest
