// The comparison mode: the names of a text file, or the files a directory
// search finds, looked up one by one in the name-ordered file chain. /+ lists
// those found, /- those missing, /! both; for /! the missing ones wait in a
// temporary file until the found list is complete.
#include "kobdir/compare.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "kobdir/lister.h"
#include "kobdir/masks.h"
#include "kobdir/options.h"
#include "kobdir/output.h"
#include "kobdir/walk.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace compare {

namespace {

using t_string::LTRIM;
using t_string::RTRIM;

// One form of the name throughout: created, read back and skipped as this.
constexpr char TEMPNAME[] = "KOBDIR$$.TMP";
constexpr char SIGNALCHARS[] = "|/-\\";

// The temporary file of a collecting pass, from its creation until the main
// flow has printed and deleted it.
files::TextOut tempfile;
files::PrivateId tempid;
std::string temppath; // its Linux path; empty when there is none

// Where the entries of a pass come from.
struct SOURCE {
    bool isfile = false;
    files::TextIn text;
    std::vector<files::DirEntry> dir;
    std::size_t next = 0;
};

// A name split as DOS splits it: directory part up to the last separator,
// name before the first dot (8 characters at most), extension from that dot
// on (4 at most, the dot included).
struct NAMESPLIT {
    std::string dir, name, ext;
};

NAMESPLIT split_name(const std::string& text) {
    NAMESPLIT s;
    const std::size_t cut = text.find_last_of("\\/:");
    std::string rest = text;
    if (cut != std::string::npos) {
        s.dir = text.substr(0, cut + 1);
        rest = text.substr(cut + 1);
    }
    const std::size_t dot = rest.find('.');
    s.name = LTRIM(RTRIM(t_string::LEFT(rest.substr(0, dot), 8)));
    s.ext = dot == std::string::npos ? std::string()
                                     : LTRIM(RTRIM(t_string::LEFT(rest.substr(dot), 4)));
    return s;
}

// One part of an 8.3 name against its pattern, both filled with blanks to
// the part's width: "*" takes the rest of the part, "?" any one character.
bool part_matches(const std::string& part, const std::string& pattern, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) {
        const char p = k < pattern.size() ? pattern[k] : ' ';
        const char c = k < part.size() ? part[k] : ' ';
        if (p == '*') {
            return true;
        }
        if (p != '?' && p != c) {
            return false;
        }
    }
    return true;
}

// Whether a directory-search result fits the name and extension patterns of
// the checked name; an empty extension pattern lets every extension pass.
bool name_matches(const std::string& name, const NAMESPLIT& pattern) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (!part_matches(base, pattern.name, 8)) {
        return false;
    }
    return pattern.ext.empty() || part_matches(ext, pattern.ext.substr(1), 3);
}

// Turns one line of the name list into ENTRYREC and ENTRYTEXT; false when
// the line holds no name.
bool line_entry(const std::string& line) {
    const int column = options::OPTIONS.NAMECOLUMN;
    std::string l = line;
    if (column > 0) {
        l = static_cast<int>(l.size()) > column ? l.substr(static_cast<std::size_t>(column))
                                                : std::string();
    }
    l = LTRIM(RTRIM(l));
    output::ENTRYTEXT.clear();
    if (!l.empty()) {
        // The name stands in the first 12 columns; the rest travels along.
        if (l.size() > 12) {
            output::ENTRYTEXT = l.substr(12);
        }
        l = t_string::LEFT(l, 12);
    }
    if (l.find('.') == std::string::npos) {
        return false;
    }
    const NAMESPLIT s = split_name(l);
    output::ENTRYREC.NAME = s.name + s.ext;
    output::ENTRYREC.SIZE = -1;
    output::ENTRYREC.TIME = 0xFFFFFFFFu;
    return true;
}

void drop_tempfile() {
    if (temppath.empty()) {
        return;
    }
    files::close_text(tempfile);
    files::delete_private(temppath, tempid);
    process::remove_at_end(std::string(), 0, 0);
    temppath.clear();
}

void create_tempfile() {
    const std::string dir = process::temp_dir();
    TEMPDIR = paths::dir_prefix(LTRIM(RTRIM(dir)));
    const std::string path = TEMPDIR + TEMPNAME;
    // A path beyond the text limit would be cut into the name of another file.
    if (dir.size() > t_string::MAXLEN || path.size() > t_string::MAXLEN ||
        files::create_private_text(tempfile, path, tempid, true) != 0) {
        console::write_line(
            cp437::from_utf8("Fehler: Konnte temporäre Datei KOBDIR$$.TMP nicht anlegen!"));
        process::halt(2);
    }
    temppath = tempfile.path;
    // Whatever ends the program from now on takes the file with it.
    process::remove_at_end(temppath, tempid.dev, tempid.ino);
}

void open_source(SOURCE& src) {
    src.isfile = lister::CHECKISFILE;
    if (src.isfile) {
        if (files::open_text(src.text, lister::CHECKNAME) != 0) {
            console::write_line(t_string::CAP("Fehler: Konnte " + lister::CHECKNAME +
                                              cp437::from_utf8(" nicht öffnen!")));
            drop_tempfile();
            process::halt(2);
        }
        // A name list has no sizes or dates to compare.
        if (options::OPTIONS.COMPARELEVEL > 1) {
            options::OPTIONS.COMPARELEVEL = 1;
        }
        return;
    }
    const NAMESPLIT pattern = split_name(lister::CHECKNAME);
    std::vector<files::DirEntry> all;
    // A directory that cannot be searched leaves no entries, as an empty one.
    if (files::list_directory(pattern.dir, all) != 0) {
        return;
    }
    NAMESPLIT wanted = pattern;
    if (wanted.name.empty()) {
        wanted.name.assign(1, '*'); // not from a literal: GCC 12 misreads that (-Wrestrict)
    }
    for (files::DirEntry& e : all) {
        if (name_matches(e.name, wanted)) {
            src.dir.push_back(std::move(e));
        }
    }
}

// The next entry into ENTRYREC; false when the source is exhausted. skip
// tells that this step yields no entry to look up.
bool next_entry(SOURCE& src, bool& skip) {
    if (src.isfile) {
        std::string line;
        if (!files::read_line(src.text, line)) {
            return false;
        }
        skip = !line_entry(line);
        return true;
    }
    if (src.next >= src.dir.size()) {
        return false;
    }
    const files::DirEntry& e = src.dir[src.next++];
    output::ENTRYREC.NAME = e.name;
    output::ENTRYREC.SIZE = e.size;
    output::ENTRYREC.TIME = e.time;
    output::ENTRYTEXT.clear();
    // The pass's own temporary file is no entry.
    skip = e.name == TEMPNAME;
    return true;
}

void show_signal(bool listmissing) {
    console::show_signal_cell(SIGNALCHARS[SIGNALINDEX - 1]);
    if (listmissing) {
        SIGNALINDEX = SIGNALINDEX <= 1 ? 4 : static_cast<std::uint8_t>(SIGNALINDEX - 1);
    } else {
        SIGNALINDEX = SIGNALINDEX >= 4 ? 1 : static_cast<std::uint8_t>(SIGNALINDEX + 1);
    }
}

void title_lines(bool listmissing, bool collectmissing) {
    if (!options::OPTIONS.HEADERON) {
        return;
    }
    const bool masked = lister::USERMASKCOUNT > 0;
    if (!listmissing) {
        console::write_line("Folgende Dateien sind in KOB:");
        lister::ADDLINES(1);
        if (masked) {
            console::write("Bezogen auf folgende ");
            output::SHOWHEADERLINES();
        }
        if (collectmissing) {
            files::write_line(tempfile, "Folgende Dateien sind nicht in KOB:");
            if (masked) {
                files::write(tempfile, "Bezogen auf folgende ");
                output::WRITEHEADERLINES(tempfile);
            }
        }
        return;
    }
    console::write_line("Folgende Dateien sind nicht in KOB:");
    lister::ADDLINES(1);
    if (masked) {
        console::write("Bezogen auf folgende ");
        output::SHOWHEADERLINES();
    }
    lister::ADDLINES(1);
}

// The first character of a text by its code; an empty text gives 0.
unsigned first_code(std::string_view text) {
    return text.empty() ? 0u : static_cast<unsigned char>(text[0]);
}

std::string_view stem_of(std::string_view text) {
    return text.substr(0, text.find('.'));
}

// The name of the entry in the form the level compares, made once per
// lookup.
struct KEY {
    std::string name; // STRIPDASHES of the upper-cased name
    std::string stem; // NAMESTEM of that
    std::int32_t size = 0;
    int day = 0, month = 0, year = 0;
};

// The lookup reads of each record it passes only the name and the link it
// follows, straight from the mapped record (offsets of the FILES record in
// lib/kobformat.h); the whole record is decoded only when the name matches.
constexpr std::size_t NAME_AT = 2; // text[12]: length byte, 12 characters
constexpr std::size_t NAME_CAP = 12;
constexpr std::size_t PREV_AT = 105;
constexpr std::size_t NEXT_AT = 109;

std::string_view stored_name(const unsigned char* rec) {
    const std::size_t length = rec[NAME_AT] > NAME_CAP ? NAME_CAP : rec[NAME_AT];
    return std::string_view(reinterpret_cast<const char*>(rec + NAME_AT + 1), length);
}

// Whether the stored name C equals the entry's by the level's rule; sizes
// and dates are compared afterwards on the decoded record.
bool name_matches_key(std::string_view c, const KEY& key, int level, std::string& buffer) {
    if (options::OPTIONS.IGNOREDASH) {
        buffer.clear();
        for (char ch : c) {
            if (ch != '-' && ch != '_') {
                buffer.push_back(ch);
            }
        }
        c = buffer;
    }
    if (level == 0) {
        // C's stem equals the key's when C begins with it and ends or has
        // its first dot right there (the key's stem holds no dot).
        const std::size_t n = key.stem.size();
        return c.size() >= n && c.compare(0, n, key.stem) == 0 && (c.size() == n || c[n] == '.');
    }
    return c == key.name;
}

bool size_and_date_match(const KOBFILES_TYP& r, const KEY& key, int level) {
    if (level >= 2 && r.GROESSE != key.size) {
        return false;
    }
    if (level >= 3 && (r.JAHR != key.year || r.MONAT != key.month || r.TAG != key.day)) {
        return false;
    }
    return true;
}

// With masks given, the record counts only within them.
bool masks_accept() {
    if (lister::USERMASKCOUNT <= 0) {
        return true;
    }
    if (masks::PATHMASKS) {
        walk::GETDISKINFO(walk::FILESREC.DISK, walk::CURDISKID, walk::CURKURZNAME, walk::CURABLAGE,
                          walk::CURLAUFWERK);
    }
    for (int i = 1; i <= lister::USERMASKCOUNT && i <= 20; ++i) {
        if (masks::MASKMATCHES(i)) {
            return true;
        }
    }
    return false;
}

// A compact copy of the file chain: its names in chain order with their
// record numbers. Walking it visits the same records in the same order as
// walking the links, without touching the records scattered over FILES; it is
// made only from a chain whose PREV links mirror its NEXT links, so that both
// walks agree in either direction.
struct CHAINNAME {
    std::int32_t rec = 0;
    std::uint8_t length = 0;
    char name[NAME_CAP] = {};
};
struct CHAINCOPY_TYP {
    bool tried = false;
    bool usable = false;
    std::vector<CHAINNAME> names;
    std::vector<std::int32_t> place; // record number -> position in names, or -1
    std::int64_t walked = 0;         // records read by link walks so far
    bool sorted = false;             // names never fall in byte order along the chain
    // For /c-: every position under the name (level 1 and up) or stem
    // (level 0) that the level compares, sorted by that key, then position.
    std::vector<CHAINNAME> keyed; // rec holds the position in names
    int keyed_level = -1;
};
CHAINCOPY_TYP chaincopy;

void build_chain_copy() {
    chaincopy.tried = true;
    const std::int32_t count = kobunit::RECORDCOUNT(kobunit::KOBFILES);
    if (count <= 0) {
        return;
    }
    std::vector<std::int32_t> place(static_cast<std::size_t>(count), -1);
    std::vector<CHAINNAME> names;
    std::int32_t prev = 0;
    std::int32_t pos = kobunit::KOBFILESANFANG;
    while (pos != 0) {
        // A link out of the file, a loop or a PREV that does not lead back:
        // the lookups keep to the links, which meet the damage as they must.
        if (pos < 0 || pos >= count || place[static_cast<std::size_t>(pos)] != -1) {
            return;
        }
        kobunit::SEEK(kobunit::KOBFILES, pos);
        const unsigned char* rec = kobunit::READRECORD(kobunit::KOBFILES);
        if (kobformat::get_i32(rec + PREV_AT) != prev) {
            return;
        }
        CHAINNAME entry;
        entry.rec = pos;
        const std::string_view name = stored_name(rec);
        entry.length = static_cast<std::uint8_t>(name.size());
        name.copy(entry.name, name.size());
        place[static_cast<std::size_t>(pos)] = static_cast<std::int32_t>(names.size());
        names.push_back(entry);
        prev = pos;
        pos = kobformat::get_i32(rec + NEXT_AT);
    }
    chaincopy.sorted = true;
    for (std::size_t i = 1; i < names.size(); ++i) {
        const std::string_view a(names[i - 1].name, names[i - 1].length);
        const std::string_view b(names[i].name, names[i].length);
        if (b < a) {
            chaincopy.sorted = false;
            break;
        }
    }
    chaincopy.names = std::move(names);
    chaincopy.place = std::move(place);
    chaincopy.usable = true;
}

// The position of a record in the chain copy, or -1.
std::int64_t copy_place(std::int32_t rec) {
    if (!chaincopy.usable || rec < 0 || static_cast<std::size_t>(rec) >= chaincopy.place.size()) {
        return -1;
    }
    return chaincopy.place[static_cast<std::size_t>(rec)];
}

// A name that matched: the whole record decides by size, date and masks.
bool record_accepted(const unsigned char* rec, const KEY& key, int level) {
    kobformat::decode(rec, walk::FILESREC);
    if (!size_and_date_match(walk::FILESREC, key, level)) {
        return false;
    }
    walk::SPLITFILENAME(walk::FILESREC.NAME, walk::NAMEPART, walk::EXTPART);
    return masks_accept();
}

// The walk along the links from record start.
bool link_walk(std::int32_t start, bool forward, unsigned f, const KEY& key, int level) {
    // No chain leads to record 0, so a walk reading more records than FILES
    // holds is going round a damaged chain.
    const std::int64_t limit = kobunit::RECORDCOUNT(kobunit::KOBFILES);
    std::int64_t reads = 0;
    std::string buffer;
    buffer.reserve(NAME_CAP);
    std::int32_t pos = start;
    bool found = false;
    for (;;) {
        if (++reads > limit) {
            process::fatal_io(100, "FILES" + kobunit::KOBEXTENSION());
        }
        kobunit::SEEK(kobunit::KOBFILES, pos);
        const unsigned char* rec = kobunit::READRECORD(kobunit::KOBFILES);
        const std::string_view c = stored_name(rec);
        // The chain is in name order: past the first letter nothing can match.
        const unsigned first = first_code(c);
        if (forward ? first > f : first < f) {
            break;
        }
        if (name_matches_key(c, key, level, buffer) && record_accepted(rec, key, level)) {
            found = true;
            break;
        }
        pos = kobformat::get_i32(rec + (forward ? NEXT_AT : PREV_AT));
        if (pos == 0) {
            break;
        }
    }
    chaincopy.walked += reads;
    return found;
}

std::string_view copy_name(std::int64_t i) {
    const CHAINNAME& e = chaincopy.names[static_cast<std::size_t>(i)];
    return std::string_view(e.name, e.length);
}

bool copy_record_accepted(std::int64_t i, const KEY& key, int level) {
    kobunit::SEEK(kobunit::KOBFILES, chaincopy.names[static_cast<std::size_t>(i)].rec);
    return record_accepted(kobunit::READRECORD(kobunit::KOBFILES), key, level);
}

// The same walk over the chain copy, from the record at position i.
bool copy_walk(std::int64_t i, bool forward, unsigned f, const KEY& key, int level) {
    std::string buffer;
    buffer.reserve(NAME_CAP);
    const std::int64_t size = static_cast<std::int64_t>(chaincopy.names.size());
    for (;;) {
        const std::string_view c = copy_name(i);
        const unsigned first = first_code(c);
        if (forward ? first > f : first < f) {
            return false;
        }
        if (name_matches_key(c, key, level, buffer) && copy_record_accepted(i, key, level)) {
            return true;
        }
        // The ends of the copy are the links 0 at the ends of the chain.
        i += forward ? 1 : -1;
        if (i < 0 || i >= size) {
            return false;
        }
    }
}

// The walk over a chain in name order without /c-: every name the level can
// match begins with the key's stem (level 0) or name, and all of those stand
// together in one block of the chain. Past the block in the walk's direction
// no name matches. The names between the start and the block are below the
// key in a forward walk and above it in a backward one, so their first
// character is at most, or at least, the key's first letter, and the walk
// would not have stopped on them. Searching the block alone thus meets the
// same record first as the whole walk, and says no where it says no.
bool block_walk(std::int64_t i, bool forward, const KEY& key, int level) {
    const std::string_view prefix = level == 0 ? std::string_view(key.stem) : key.name;
    const auto before = [prefix](std::string_view c) { return c < prefix; };
    const auto in_or_before = [prefix](std::string_view c) {
        return c < prefix || c.substr(0, prefix.size()) == prefix;
    };
    std::int64_t lo = 0;
    std::int64_t hi = static_cast<std::int64_t>(chaincopy.names.size());
    // The first position whose name is not below the prefix, and the first
    // past the names that begin with it.
    std::int64_t first = lo;
    std::int64_t count = hi - lo;
    while (count > 0) {
        const std::int64_t half = count / 2;
        if (before(copy_name(first + half))) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    std::int64_t last = first;
    count = hi - first;
    while (count > 0) {
        const std::int64_t half = count / 2;
        if (in_or_before(copy_name(last + half))) {
            last += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    std::string buffer;
    if (forward) {
        for (std::int64_t k = i > first ? i : first; k < last; ++k) {
            if (name_matches_key(copy_name(k), key, level, buffer) &&
                copy_record_accepted(k, key, level)) {
                return true;
            }
        }
        return false;
    }
    for (std::int64_t k = i < last - 1 ? i : last - 1; k >= first; --k) {
        if (name_matches_key(copy_name(k), key, level, buffer) &&
            copy_record_accepted(k, key, level)) {
            return true;
        }
    }
    return false;
}

// The first index in [lo, hi) at which true_before no longer holds; it must
// hold for a leading part of the range only.
template <typename PRED>
std::int64_t first_failing(std::int64_t lo, std::int64_t hi, PRED true_before) {
    std::int64_t count = hi - lo;
    while (count > 0) {
        const std::int64_t half = count / 2;
        if (true_before(lo + half)) {
            lo += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return lo;
}

std::string_view keyed_name(const CHAINNAME& e) {
    return std::string_view(e.name, e.length);
}

void build_keyed(int level) {
    chaincopy.keyed.clear();
    chaincopy.keyed.reserve(chaincopy.names.size());
    std::string buffer;
    for (std::size_t i = 0; i < chaincopy.names.size(); ++i) {
        buffer.clear();
        for (char ch : copy_name(static_cast<std::int64_t>(i))) {
            if (ch != '-' && ch != '_') {
                buffer.push_back(ch);
            }
        }
        const std::string_view k = level == 0 ? stem_of(buffer) : std::string_view(buffer);
        CHAINNAME e;
        e.rec = static_cast<std::int32_t>(i);
        e.length = static_cast<std::uint8_t>(k.size());
        k.copy(e.name, k.size());
        chaincopy.keyed.push_back(e);
    }
    std::sort(chaincopy.keyed.begin(), chaincopy.keyed.end(),
              [](const CHAINNAME& a, const CHAINNAME& b) {
                  const int order = keyed_name(a).compare(keyed_name(b));
                  return order != 0 ? order < 0 : a.rec < b.rec;
              });
    chaincopy.keyed_level = level;
}

// The walk over a chain in name order under /c-: the names that match are
// looked up by their stripped key; of them the walk meets, in its
// direction, the first that lies between the start and the place where it
// would stop (the first name past the key's first letter forward, or before
// it backward, which on a sorted chain is found by halving).
bool keyed_walk(std::int64_t i, bool forward, unsigned f, const KEY& key, int level) {
    if (chaincopy.keyed_level != level) {
        build_keyed(level);
    }
    const std::string_view want = level == 0 ? std::string_view(key.stem) : key.name;
    const std::vector<CHAINNAME>& keyed = chaincopy.keyed;
    const std::int64_t n = static_cast<std::int64_t>(keyed.size());
    const std::int64_t lo =
        first_failing(0, n, [&](std::int64_t k) { return keyed_name(keyed[k]) < want; });
    const std::int64_t hi =
        first_failing(lo, n, [&](std::int64_t k) { return keyed_name(keyed[k]) == want; });
    const std::int64_t size = static_cast<std::int64_t>(chaincopy.names.size());
    if (forward) {
        const std::int64_t stop =
            first_failing(i, size, [&](std::int64_t p) { return first_code(copy_name(p)) <= f; });
        for (std::int64_t k =
                 first_failing(lo, hi, [&](std::int64_t x) { return keyed[x].rec < i; });
             k < hi && keyed[k].rec < stop; ++k) {
            if (copy_record_accepted(keyed[k].rec, key, level)) {
                return true;
            }
        }
        return false;
    }
    const std::int64_t stop =
        first_failing(0, i + 1, [&](std::int64_t p) { return first_code(copy_name(p)) < f; }) - 1;
    for (std::int64_t k =
             first_failing(lo, hi, [&](std::int64_t x) { return keyed[x].rec <= i; }) - 1;
         k >= lo && keyed[k].rec > stop; --k) {
        if (copy_record_accepted(keyed[k].rec, key, level)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string STRIPDASHES(const std::string& text) {
    if (!options::OPTIONS.IGNOREDASH) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '-' && c != '_') {
            out.push_back(c);
        }
    }
    return out;
}

std::string NAMESTEM(const std::string& text) {
    return std::string(stem_of(text));
}

bool FINDENTRY(const output::ENTRYREC_TYP& entry) {
    // An empty file chain holds nothing to find.
    if (kobunit::KOBFILESANFANG == 0) {
        return false;
    }
    const std::string n = t_string::SUPCASE(entry.NAME);
    const unsigned f = first_code(n);
    const unsigned s = n.size() > 1 ? static_cast<unsigned char>(n[1]) : 0u;
    const auto letter_start = [](unsigned c) { return kobunit::KOBFILESABC[c - 64]; };

    // A name from the first half of the alphabet is reached from the front of
    // its letter's run, one from the second half from its back.
    std::int32_t start = 0;
    bool forward = true;
    if (f >= 'A' && f <= 'Z' && (s < 'N' || f == 'Z')) {
        if (letter_start(f) != 0) {
            start = letter_start(f);
        } else if (f != 'Z' && letter_start(f + 1) != 0) {
            start = letter_start(f + 1);
            forward = false;
        }
    } else if (f >= 'A' && f <= 'Y') {
        if (letter_start(f + 1) != 0) {
            start = letter_start(f + 1);
            forward = false;
        } else if (letter_start(f) != 0) {
            start = letter_start(f);
        }
    }
    if (start == 0) {
        start = kobunit::KOBFILESANFANG;
        forward = true;
    }

    const int level = options::OPTIONS.COMPARELEVEL;
    KEY key;
    key.name = STRIPDASHES(n);
    key.stem = NAMESTEM(key.name);
    key.size = entry.SIZE;
    key.day = static_cast<int>((entry.TIME >> 16) & 31u);
    key.month = static_cast<int>((entry.TIME >> 21) & 15u);
    key.year = static_cast<int>(entry.TIME >> 25) + 1980;

    // The copy pays once the link walks have read as many records as making
    // it reads.
    if (!chaincopy.tried &&
        (CHAINCOPYMODE == 2 ||
         (CHAINCOPYMODE == 1 && chaincopy.walked >= kobunit::RECORDCOUNT(kobunit::KOBFILES)))) {
        build_chain_copy();
    }
    const std::int64_t place = copy_place(start);
    if (place >= 0) {
        if (chaincopy.sorted) {
            return options::OPTIONS.IGNOREDASH ? keyed_walk(place, forward, f, key, level)
                                               : block_walk(place, forward, key, level);
        }
        return copy_walk(place, forward, f, key, level);
    }
    return link_walk(start, forward, f, key, level);
}

void START() {
    chaincopy = CHAINCOPY_TYP{};
}

void CHECKPASS(bool listmissing, bool collectmissing) {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    if (collectmissing) {
        create_tempfile();
    }
    // The terminal's cell cannot be read back; it is cleared at the end.
    SOURCE src;
    open_source(src);
    title_lines(listmissing, collectmissing);

    bool skip = false;
    while (next_entry(src, skip)) {
        if (!skip) {
            const bool found = FINDENTRY(output::ENTRYREC);
            if (!listmissing) {
                if (found) {
                    walk::GETDISKINFO(walk::FILESREC.DISK, walk::CURDISKID, walk::CURKURZNAME,
                                      walk::CURABLAGE, walk::CURLAUFWERK);
                    if (o.DATAON) {
                        output::SHOWFILELINE();
                        lister::ADDLINES(1);
                        console::end_line();
                    }
                } else if (collectmissing && o.DATAON) {
                    output::WRITEENTRYLINE(tempfile);
                    files::write_line(tempfile, "");
                }
            } else if (!found && o.DATAON) {
                output::SHOWENTRYLINE();
                lister::ADDLINES(1);
                console::end_line();
            }
        }
        if (o.SIGNALON) {
            show_signal(listmissing);
        }
    }

    files::close_text(src.text);
    if (o.SIGNALON) {
        console::clear_signal_cell();
    }
    if (collectmissing) {
        // Closed here, so that a failed write shows now; the file stays for
        // the main flow to print.
        const int error = files::close_text(tempfile);
        if (error != 0) {
            process::fatal_io(error, TEMPNAME);
        }
    }
}

void COMPARISONMODE() {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    if (o.HEADERON) {
        const std::string lead = lister::CHECKISFILE
                                     ? "Kontrolliere, ob die Dateien in der Textdatei "
                                     : "Kontrolliere, ob die Dateien mit Pfad/Suchmaske ";
        // Two writes, as two texts: a long name is shown whole.
        console::write(lead);
        console::write(lister::CHECKNAME);
        console::end_line();
        console::write("in KOB archiviert sind:");
        lister::ADDLINES(3);
        console::end_line();
        console::end_line();
    }
    if (o.SHOWFOUND && !o.SHOWMISSING) {
        CHECKPASS(false, false);
    } else if (o.SHOWFOUND && o.SHOWMISSING) {
        CHECKPASS(false, true);
        console::end_line();
        lister::ADDLINES(1);
        files::TextIn in;
        const int error = files::open_private_text(in, temppath, tempid);
        if (error != 0) {
            process::fatal_io(error, TEMPNAME);
        }
        std::string line;
        while (files::read_line(in, line)) {
            console::write(line);
            lister::ADDLINES(1);
            console::end_line();
        }
        files::close_text(in);
        drop_tempfile();
    } else if (o.SHOWMISSING) {
        CHECKPASS(true, false);
    }
    process::halt(0);
}

} // namespace compare
