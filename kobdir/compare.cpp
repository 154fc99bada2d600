// The comparison mode: the names of a text file, or the files a directory
// search finds, looked up one by one in the name-ordered file chain. /+ lists
// those found, /- those missing, /! both; for /! the missing ones wait in a
// temporary file until the found list is complete.
#include "kobdir/compare.h"

#include <string_view>
#include <vector>

#include "kobdir/entries.h"
#include "kobdir/nameindex.h"
#include "kobdir/options.h"
#include "kobdir/output.h"
#include "kobdir/recordtest.h"
#include "kobdir/state.h"
#include "kobdir/walk.h"
#include "lib/chain.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"
#include "lib/masks.h"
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
    files::TextCode code = files::TextCode::cp437;
    std::vector<files::DirEntry> dir;
    std::size_t next = 0;
};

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
            cp437::from_utf8("Fehler: Konnte temporäre Datei KOBDIR$$.TMP nicht anlegen!"),
            console::Stream::failure);
        process::halt(2);
    }
    temppath = tempfile.path;
    // Whatever ends the program from now on takes the file with it.
    process::remove_at_end(temppath, tempid.dev, tempid.ino);
}

void open_source(SOURCE& src) {
    src.isfile = lister::CHECKISFILE;
    if (src.isfile) {
        // A list made on Linux is often UTF-8; the catalogue's names are
        // CP437. In dos mode the list is CP437, as on DOS.
        if (console::mode() == console::Mode::unix) {
            src.code = files::text_code(lister::CHECKNAME);
        }
        if (files::open_text(src.text, lister::CHECKNAME) != 0) {
            console::write_line(t_string::CAP("Fehler: Konnte " + lister::CHECKNAME +
                                              cp437::from_utf8(" nicht öffnen!")),
                                console::Stream::failure);
            drop_tempfile();
            process::halt(2);
        }
        // A name list has no sizes or dates to compare.
        if (options::OPTIONS.COMPARELEVEL > 1) {
            options::OPTIONS.COMPARELEVEL = 1;
        }
        return;
    }
    const entries::NAMESPLIT pattern = entries::split(lister::CHECKNAME);
    std::vector<files::DirEntry> all;
    // A directory that cannot be searched leaves no entries, as an empty one.
    if (files::list_directory(pattern.dir, all) != 0) {
        return;
    }
    entries::NAMESPLIT wanted = pattern;
    if (wanted.name.empty()) {
        wanted.name.assign(1, '*'); // not from a literal: GCC 12 misreads that (-Wrestrict)
    }
    for (files::DirEntry& e : all) {
        if (entries::fits(e.name, wanted)) {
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
        skip = !entries::from_line(files::decode_line(src.code, line));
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

using kobformat::first_code;

std::string_view stem_of(std::string_view text) {
    return text.substr(0, text.find('.'));
}

// The text without its "-" and "_" into out, which keeps its capacity
// from one name to the next.
void strip_dashes(std::string_view text, std::string& out) {
    out.clear();
    for (char c : text) {
        if (c != '-' && c != '_') {
            out.push_back(c);
        }
    }
}

// The name of the entry in the form the level compares, made once per
// lookup.
struct KEY {
    unsigned first = 0, second = 0; // the upper-cased name's first two codes
    std::string name;               // STRIPDASHES of the upper-cased name
    std::string stem;               // NAMESTEM of that
    std::int32_t size = 0;
    int day = 0, month = 0, year = 0;
};

// The lookup reads of each record it passes only the name and the link it
// follows, in place; the whole record is decoded only when the name matches.
constexpr std::size_t NAME_CAP = KOBFILES_NAME_CAP;

// Whether the stored name C equals the entry's by the level's rule; sizes
// and dates are compared afterwards on the decoded record.
bool name_matches_key(std::string_view c, const KEY& key, int level, std::string& buffer) {
    if (options::OPTIONS.IGNOREDASH) {
        strip_dashes(c, buffer);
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
    for (int i = 1; i <= lister::USERMASKCOUNT && i <= lister::MAXMASKS; ++i) {
        if (recordtest::MASKMATCHES(i)) {
            return true;
        }
    }
    return false;
}

// A name that matched: the whole record decides by size, date and masks.
bool record_accepted(const unsigned char* rec, const KEY& key, int level) {
    walk::SETFILESREC(rec);
    if (!size_and_date_match(walk::FILESREC, key, level)) {
        return false;
    }
    walk::SPLITFILENAME(walk::FILESREC.NAME, walk::NAMEPART, walk::EXTPART);
    return masks_accept();
}

// The name index of the chain and what decides when it is made.
struct LOOKUPS {
    nameindex::INDEX index;
    bool tried = false;      // made, or found unusable, since START
    std::int64_t walked = 0; // records read by link walks so far
    int threads = -1;        // beside this one for making the index; -1 not asked yet
};
LOOKUPS lookups;
constexpr std::int64_t INDEXCOST = 8;

// Threads beside this one that make the index: as many as walk a chain of
// FILES in lanes.
int index_threads() {
    if (lookups.threads < 0) {
        lookups.threads = chain::LANETHREADS(kobunit::KOBFILES);
    }
    return lookups.threads;
}

void make_index() {
    lookups.tried = true;
    nameindex::MAKE(lookups.index, options::OPTIONS.IGNOREDASH, index_threads());
}

// The records link walks read before the index pays. Made by one thread it
// takes about as long as a link walk over 1 / INDEXCOST of the records. Made
// by threads side by side it costs about as much as one lookup that walks
// through a letter's run (most of whose records are read for the first
// time, each a page fault): it pays from the first lookup on.
std::int64_t index_pays_at() {
    if (INDEXAFTER >= 0) {
        return INDEXAFTER;
    }
    return index_threads() > 0
               ? 0
               : (kobunit::RECORDCOUNT(kobunit::KOBFILES) + INDEXCOST - 1) / INDEXCOST;
}

// The index as the lookup needs it: made once it pays, and made anew for
// keys of the other form when /c- changed since (tests change it).
void ready_index() {
    if (!lookups.tried && INDEXAFTER != LINKSONLY && lookups.walked >= index_pays_at()) {
        make_index();
    } else if (lookups.tried && lookups.index.dashless != options::OPTIONS.IGNOREDASH) {
        make_index();
    }
}

// Where the walk along the links starts, and in which direction.
struct WALKSTART {
    std::int32_t rec = 0;
    bool forward = true;
};

// A name from the first half of the alphabet is reached from the front of
// its letter's run, one from the second half from its back; any other from
// the start of the chain.
WALKSTART walk_start(unsigned f, unsigned s) {
    const auto letter_start = [](unsigned c) {
        return kobunit::KOBFILESABC[kobformat::abc_index(c)];
    };
    WALKSTART from;
    if (f >= 'A' && f <= 'Z' && (s < 'N' || f == 'Z')) {
        if (letter_start(f) != 0) {
            from.rec = letter_start(f);
        } else if (f != 'Z' && letter_start(f + 1) != 0) {
            from = {letter_start(f + 1), false};
        }
    } else if (f >= 'A' && f <= 'Y') {
        if (letter_start(f + 1) != 0) {
            from = {letter_start(f + 1), false};
        } else if (letter_start(f) != 0) {
            from.rec = letter_start(f);
        }
    }
    if (from.rec == 0) {
        from = {kobunit::KOBFILESANFANG, true};
    }
    return from;
}

KEY key_of(const output::ENTRYREC_TYP& entry) {
    KEY key;
    const std::string n = t_string::SUPCASE(entry.NAME);
    key.first = first_code(n);
    key.second = n.size() > 1 ? static_cast<unsigned char>(n[1]) : 0u;
    key.name = STRIPDASHES(n);
    key.stem = NAMESTEM(key.name);
    key.size = entry.SIZE;
    const files::DosDate date = files::dos_date(entry.TIME);
    key.day = date.day;
    key.month = date.month;
    key.year = date.year;
    return key;
}

enum class WALKED { FOUND, NOT_FOUND, GAVE_UP };

// The walk along the links, by the chain walker, which ends a damaged chain
// with the read error of FILES. With a limit of records (not -1) the walk
// gives up before it reads more.
WALKED link_walk(const WALKSTART& from, const KEY& key, int level, std::int64_t limit) {
    std::string buffer;
    buffer.reserve(NAME_CAP);
    chain::WALK w = chain::START(kobunit::KOBFILES, from.rec,
                                 from.forward ? KOBFILES_NEXT_AT : KOBFILES_PREV_AT);
    WALKED found = WALKED::NOT_FOUND;
    for (;;) {
        if (limit >= 0 && w.visited >= limit) {
            found = WALKED::GAVE_UP;
            break;
        }
        const unsigned char* rec = chain::STEP(w);
        if (!rec) {
            break;
        }
        const std::string_view c = FILEVIEW{rec}.NAME();
        // The chain is in name order: past the first letter nothing can match.
        const unsigned first = first_code(c);
        if (from.forward ? first > key.first : first < key.first) {
            break;
        }
        if (name_matches_key(c, key, level, buffer) && record_accepted(rec, key, level)) {
            found = WALKED::FOUND;
            break;
        }
    }
    lookups.walked += w.visited;
    return found;
}

// What a file the index offers is tested against.
struct OFFERED {
    const KEY* key;
    int level;
};

bool index_accepts(std::int32_t rec, const void* context) {
    const OFFERED& by = *static_cast<const OFFERED*>(context);
    kobunit::SEEK(kobunit::KOBFILES, rec);
    return record_accepted(kobunit::READRECORD(kobunit::KOBFILES), *by.key, by.level);
}

// The same lookup over the index, from the start record's place in it.
bool index_lookup(std::int64_t place, const WALKSTART& from, const KEY& key, int level) {
    nameindex::QUERY query;
    query.key = level == 0 ? std::string_view(key.stem) : std::string_view(key.name);
    query.stem = level == 0;
    query.place = place;
    query.forward = from.forward;
    query.first = key.first;
    const OFFERED by{&key, level};
    return nameindex::FIND(lookups.index, query, index_accepts, &by);
}

} // namespace

std::string STRIPDASHES(const std::string& text) {
    if (!options::OPTIONS.IGNOREDASH) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    strip_dashes(text, out);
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
    const KEY key = key_of(entry);
    const WALKSTART from = walk_start(key.first, key.second);
    const int level = options::OPTIONS.COMPARELEVEL;
    ready_index();
    const std::int64_t place = nameindex::PLACE(lookups.index, from.rec);
    if (place >= 0) {
        return index_lookup(place, from, key, level);
    }
    // A long walk stops where the index begins to pay, and the lookup starts
    // again over it; on a chain it cannot be made from, again along the
    // links, which reach whatever is wrong with them as before.
    const bool adaptive = !lookups.tried && INDEXAFTER != LINKSONLY;
    const WALKED walked =
        link_walk(from, key, level, adaptive ? index_pays_at() - lookups.walked : -1);
    if (walked == WALKED::GAVE_UP) {
        make_index();
        return FINDENTRY(entry);
    }
    return walked == WALKED::FOUND;
}

void START() {
    lookups = LOOKUPS{};
}

INDEXSTATE_TYP INDEXSTATE() {
    if (!lookups.tried) {
        make_index();
    }
    INDEXSTATE_TYP state;
    state.usable = lookups.index.usable;
    if (!state.usable) {
        return state;
    }
    state.sorted = lookups.index.sorted;
    state.entries = nameindex::CHAINORDER(lookups.index);
    state.start_places.assign(std::begin(lookups.index.start_place),
                              std::end(lookups.index.start_place));
    return state;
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
            // Hand-over: a found entry's record is left in walk::FILESREC,
            // its name split into walk::NAMEPART and walk::EXTPART; the line
            // below is printed from there.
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
            console::write_shown(line);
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
