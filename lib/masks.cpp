// Mask splitting, the letter bounds of the name walk, the wildcard
// comparison and the test of one file record.
#include "lib/masks.h"

#include "lib/kobd_cfg.h"
#include "lib/t_string.h"

namespace masks {

namespace {

// Group and disk masks are compared with names that may hold blanks, which
// the command line cannot carry; SPACECHAR stands for them.
std::string blanks_for_spacechar(std::string text) {
    for (char& c : text) {
        if (c == kobd_cfg::SPACECHAR) {
            c = ' ';
        }
    }
    return text;
}

void split_mask(int i, const std::string& m) {
    const char t = kobd_cfg::TRENNCHAR;
    const std::string pair(2, t);
    std::string rest;
    const std::size_t first = m.find(t);
    if (m.find(pair) != std::string::npos) {
        // Group form: the group part ends at the first separator, which need
        // not be the start of the pair; the separator and the character after
        // it are dropped.
        GROUPMASK[i] = m.substr(0, first);
        DISKMASK[i] = "*";
        rest = first + 2 <= m.size() ? m.substr(first + 2) : std::string();
        MASKKIND[i] = MASK_GROUP;
    } else if (first != std::string::npos) {
        DISKMASK[i] = m.substr(0, first);
        GROUPMASK[i] = "*";
        rest = m.substr(first + 1);
        MASKKIND[i] = MASK_DISK;
    } else {
        rest = m;
        GROUPMASK[i] = "*";
        DISKMASK[i] = "*";
        MASKKIND[i] = MASK_FILE;
    }

    const std::size_t dot = rest.find('.');
    if (dot == std::string::npos) {
        NAMEMASK[i] = rest;
        EXTMASK[i] = "*";
    } else {
        NAMEMASK[i] = rest.substr(0, dot);
        EXTMASK[i] = rest.substr(dot + 1);
    }
    if (NAMEMASK[i].empty()) {
        NAMEMASK[i] = "*";
    }
    GROUPMASK[i] = blanks_for_spacechar(GROUPMASK[i]);
    DISKMASK[i] = blanks_for_spacechar(DISKMASK[i]);
}

} // namespace

void PREPAREMASKS(const std::string* masks, int count) {
    MASKCOUNT = count < 0 ? 0 : count > MAXMASKS ? MAXMASKS : count;
    PATHMASKS = false;
    for (int i = 1; i <= count && i <= MAXMASKS; ++i) {
        split_mask(i, t_string::CAP(masks[i]));
        if (MASKKIND[i] != MASK_FILE) {
            PATHMASKS = true;
        }
    }

    // Two characters 255 compare above every one-character text, so the
    // first name mask sets the lower bound.
    FIRSTLETTER = std::string(2, '\xFF');
    LASTLETTER.clear();
    bool unbounded = false;
    for (int i = 1; i <= count && i <= MAXMASKS; ++i) {
        const char c = NAMEMASK[i][0]; // never empty
        if (is_wildcard(c)) {
            unbounded = true;
            continue;
        }
        const std::string letter(1, c);
        // std::string compares its characters as unsigned codes.
        if (letter < FIRSTLETTER) {
            FIRSTLETTER = letter;
        }
        if (letter > LASTLETTER) {
            LASTLETTER = letter;
        }
    }
    if (unbounded || count < 1) {
        FIRSTLETTER.clear();
        LASTLETTER.clear();
    }
}

void SETSEARCHTEXTS(const std::string* texts, int count) {
    SEARCHCOUNT = count < 0 ? 0 : count > MAXSEARCH ? MAXSEARCH : count;
    for (int j = 1; j <= SEARCHCOUNT; ++j) {
        SEARCHTEXT[j] = texts[j];
    }
}

bool MATCHMASK(std::string_view text, std::string_view mask) {
    // A mask that begins with "*" ignores everything: it matches any text.
    if (!mask.empty() && mask[0] == '*') {
        return true;
    }
    std::size_t len = mask.size();
    std::size_t textlen = text.size();
    const std::size_t star = mask.find('*');
    if (star != std::string_view::npos) {
        // Everything from the first "*" on is ignored, in both texts.
        len = star;
        if (textlen > star) {
            textlen = star;
        }
    }
    // A "?" stands for any character only when the lengths agree; otherwise
    // it stands for itself, and texts of different lengths never agree.
    if (len != textlen) {
        return false;
    }
    for (std::size_t k = 0; k < len; ++k) {
        if (mask[k] != '?' && mask[k] != text[k]) {
            return false;
        }
    }
    return true;
}

namespace {

// The name and extension parts of mask i against those of a file name.
bool parts_match(int i, std::string_view namepart, std::string_view extpart) {
    return MATCHMASK(namepart, NAMEMASK[i]) && MATCHMASK(extpart, EXTMASK[i]);
}

} // namespace

void SPLITNAME(std::string_view name, std::string_view& namepart, std::string_view& extpart) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        namepart = name.substr(0, 12);
        extpart = std::string_view();
    } else {
        namepart = name.substr(0, dot).substr(0, 12);
        extpart = name.substr(dot + 1).substr(0, 12);
    }
}

bool NAMEMATCHES(std::string_view name) {
    // A mask that begins with "*" in both parts passes every name.
    for (int i = 1; i <= MASKCOUNT; ++i) {
        if (NAMEMASK[i][0] == '*' && !EXTMASK[i].empty() && EXTMASK[i][0] == '*') {
            return true;
        }
    }
    std::string_view namepart, extpart;
    SPLITNAME(name, namepart, extpart);
    for (int i = 1; i <= MASKCOUNT; ++i) {
        if (parts_match(i, namepart, extpart)) {
            return true;
        }
    }
    return false;
}

bool MASKMATCHES(int i, std::string_view namepart, std::string_view extpart,
                 std::string_view kurzname, std::string_view diskid) {
    if (!parts_match(i, namepart, extpart)) {
        return false;
    }
    switch (MASKKIND[i]) {
    case MASK_GROUP:
        return MATCHMASK(t_string::SUPCASE(t_string::RTRIM(std::string(kurzname))), GROUPMASK[i]);
    case MASK_DISK:
        return MATCHMASK(t_string::SUPCASE(t_string::RTRIM(std::string(diskid))), DISKMASK[i]);
    default:
        return true;
    }
}

bool ANYMASKMATCHES(std::string_view namepart, std::string_view extpart, std::string_view kurzname,
                    std::string_view diskid) {
    for (int i = 1; i <= MASKCOUNT; ++i) {
        if (MASKMATCHES(i, namepart, extpart, kurzname, diskid)) {
            return true;
        }
    }
    return false;
}

bool SEARCHTEXTSFOUND(std::string_view kommentar) {
    const int count = SEARCHCOUNT;
    if (count <= 0) {
        return true;
    }
    const std::string upper = t_string::SUPCASE(std::string(kommentar));
    int found = 0;
    for (int j = 1; j <= count; ++j) {
        const std::string& text = SEARCHTEXT[j];
        // An empty search text is found in every comment that is not empty.
        const bool hit = text.empty() ? !upper.empty() : upper.find(text) != std::string::npos;
        if (hit) {
            ++found;
        }
    }
    return found == count;
}

} // namespace masks
