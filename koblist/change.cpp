// Placeholder replacement in template lines.
#include "koblist/change.h"

#include "koblist/koblist.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/t_string.h"

namespace change {

namespace {

// The remainder by KOBPARTINFO_RECORDS is the same index CHANGEKOPFFUSS uses for PARTINFO, so the
// digit and the description belong to the same partition.
std::string partition_digit() {
    return std::string(1, static_cast<char>('0' + kobunit::KOBPARTITION % KOBPARTINFO_RECORDS));
}

} // namespace

std::string CHANGE(const std::string& line, const std::string& platzhalter, const std::string& wert,
                   bool anycase) {
    std::string result = t_string::CAP(line);
    // An empty search text matches at every position, so with an empty wert the loop below would
    // never move on.
    if (platzhalter.empty()) {
        return result;
    }
    std::size_t from = 0;
    for (;;) {
        // Built anew each round because the last replacement shifted the text. The position found
        // here is applied to result, so SUPCASE must keep every character in its place.
        const std::string hay = anycase ? t_string::SUPCASE(result) : result;
        const std::size_t at = hay.find(platzhalter, from);
        if (at == std::string::npos) {
            return result;
        }
        // STUFF counts from 1, find from 0. In "a$P$b" at is 1, so three characters from position
        // 2 give way to the value; with "7" the search goes on at index 2, the "b".
        result = t_string::STUFF(result, wert, static_cast<int>(at + 1),
                                 static_cast<int>(platzhalter.size()));
        // The inserted value is not searched again for the same placeholder;
        // the position only moves forward, so the loop always ends.
        from = at + wert.size();
    }
}

std::string PAD(const std::string& text, int anzahl) {
    return t_string::CAP(text + t_string::SPACE(anzahl - static_cast<int>(text.size())));
}

std::string CHANGEKOPFFUSS(const std::string& line) {
    const std::string& bezeichnung =
        kobunit::PARTINFO[kobunit::KOBPARTITION % KOBPARTINFO_RECORDS].D.BEZEICHNUNG;
    // Each call works on the output of the one before, so a later placeholder contained in an
    // inserted version text is replaced too.
    std::string s = CHANGE(line, "$ADV$", koblist::KOBDIRVERSION, true);
    s = CHANGE(s, "$ALV$", koblist::VERSION, true);
    s = CHANGE(s, "$P$", partition_digit(), true);
    // Only the case tells the plain description from the one padded to 60, so both searches must
    // be exact.
    s = CHANGE(s, "$pb$", bezeichnung, false);
    s = CHANGE(s, "$PB$", PAD(bezeichnung, 60), false);
    return s;
}

HAUPTWERTE MAKEHAUPTWERTE(const KOBGROUPS_TYP& group) {
    HAUPTWERTE w;
    w.NAME = group.NAME;
    w.NAME40 = PAD(group.NAME, 40);
    w.KURZNAME = group.KURZNAME;
    // Done before the padding below: blanks inside the name become SPACECHAR, while those that
    // fill KURZNAME8 stay blanks.
    for (char& c : w.KURZNAME) {
        if (c == ' ') {
            c = kobd_cfg::SPACECHAR;
        }
    }
    w.KURZNAME8 = PAD(w.KURZNAME, 8);
    w.PARTITION = partition_digit();
    return w;
}

std::string CHANGEHAUPT(const std::string& line, const HAUPTWERTE& werte) {
    std::string s = CHANGE(line, "$g$", werte.NAME, false);
    s = CHANGE(s, "$G$", werte.NAME40, false);
    s = CHANGE(s, "$k$", werte.KURZNAME, false);
    s = CHANGE(s, "$K$", werte.KURZNAME8, false);
    s = CHANGE(s, "$P$", werte.PARTITION, true);
    return s;
}

} // namespace change
