// Placeholder replacement in template lines.
#include "koblist/change.h"

#include "koblist/koblist.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/t_string.h"

#include <initializer_list>
#include <string>

namespace change {

namespace {

// The remainder by KOBPARTINFO_RECORDS is the same index CHANGEKOPFFUSS uses for PARTINFO, so the
// digit and the description belong to the same partition.
std::string partition_digit() {
    return std::string(1, static_cast<char>('0' + kobunit::KOBPARTITION % KOBPARTINFO_RECORDS));
}

// One placeholder of a table, in the order the table replaces them.
struct PLATZHALTER {
    const char* text; // "$g$", "$ADV$": matched in capitals when anycase
    const std::string& wert;
    bool anycase;
};

// The raw forms, one after another in table order.
std::string change_raw(const std::string& line, std::initializer_list<PLATZHALTER> table) {
    std::string s = line;
    for (const PLATZHALTER& p : table) {
        s = CHANGE(s, p.text, p.wert, p.anycase);
    }
    return s;
}

// The quoted form of P ("$q" + the placeholder after its "$") at AT of LINE,
// whose SUPCASE form is UPPER.
bool quoted_at(const std::string& line, const std::string& upper, std::size_t at,
               const PLATZHALTER& p) {
    const std::string form = std::string(p.anycase ? "$Q" : "$q") + (p.text + 1);
    return (p.anycase ? upper : line).compare(at, form.size(), form) == 0;
}

// The quoted forms first, as they stand in the template's own text; the raw
// forms then only in the template text between them. Inserted words are
// never searched, so catalogue text cannot make a placeholder or end a quote.
std::string change_line(const std::string& line, std::initializer_list<PLATZHALTER> table) {
    const std::string upper = t_string::SUPCASE(line);
    std::string result, between;
    bool quoted = false;
    for (std::size_t at = 0; at < line.size();) {
        const PLATZHALTER* hit = nullptr;
        for (const PLATZHALTER& p : table) {
            if (line[at] == '$' && quoted_at(line, upper, at, p)) {
                hit = &p;
                break;
            }
        }
        if (hit == nullptr) {
            between += line[at++];
            continue;
        }
        result += change_raw(between, table) + SHWORD(hit->wert);
        between.clear();
        quoted = true;
        at += std::char_traits<char>::length(hit->text) + 1;
    }
    if (!quoted) {
        return change_raw(line, table);
    }
    return result + change_raw(between, table);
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

std::string SHWORD(const std::string& text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'') {
            word += "'\\''";
        } else {
            word += c;
        }
    }
    return word + "'";
}

std::string CHANGEKOPFFUSS(const std::string& line) {
    const std::string& bezeichnung =
        kobunit::PARTINFO[kobunit::KOBPARTITION % KOBPARTINFO_RECORDS].D.BEZEICHNUNG;
    const std::string partition = partition_digit();
    const std::string bezeichnung60 = PAD(bezeichnung, 60);
    return change_line(line, {{"$ADV$", koblist::KOBDIRVERSION, true},
                              {"$ALV$", koblist::VERSION, true},
                              {"$P$", partition, true},
                              {"$pb$", bezeichnung, false},
                              {"$PB$", bezeichnung60, false}});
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
    return change_line(line, {{"$g$", werte.NAME, false},
                              {"$G$", werte.NAME40, false},
                              {"$k$", werte.KURZNAME, false},
                              {"$K$", werte.KURZNAME8, false},
                              {"$P$", werte.PARTITION, true}});
}

} // namespace change
