// The option reader: the default options of the configuration first, then
// the command line, word by word. A word is an option when it begins with
// "/", else a mask. No option error ends the program; each is reported and
// the next word is read.
#include "kobdir/options.h"

#include "kobdir/demo/demo.h"
#include "kobdir/state.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace options {

namespace {

using t_string::CAP;
using t_string::FVAL;
using t_string::LTRIM;
using t_string::RTRIM;
using t_string::SUPCASE;

constexpr std::size_t SEARCHLEN = 80;

bool begins_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool only_blanks(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// The next word of the default options; what is left keeps one blank at its
// end, or becomes empty when nothing but blanks is left.
std::string next_default_word() {
    const std::string text = LTRIM(kobd_cfg::VORGABEOPTIONEN);
    const std::size_t blank = text.find(' ');
    const std::string word = text.substr(0, blank);
    const std::string rest =
        blank == std::string::npos ? std::string() : LTRIM(RTRIM(text.substr(blank + 1)));
    kobd_cfg::VORGABEOPTIONEN = rest.empty() ? std::string() : CAP(rest + " ");
    return word;
}

void store_mask(const std::string& word) {
    // Masks beyond the twentieth are dropped without a word.
    if (lister::MASKCOUNT < lister::MAXMASKS) {
        ++lister::MASKCOUNT;
        lister::MASKS[lister::MASKCOUNT] = word;
    }
}

void set_checkname(const std::string& name) {
    lister::CHECKNAME = name;
    lister::CHECKISFILE = CHECKISFILE_RULE(name);
}

void add_searchtext(const std::string& rest) {
    ++OPTIONS.SEARCHCOUNT;
    std::string text = rest.substr(0, SEARCHLEN);
    if (text.empty()) {
        console::write_line("Achtung: Bei /F wurde kein Suchtext angegeben!",
                            console::Stream::failure);
    } else {
        for (char& c : text) {
            if (c == kobd_cfg::SPACECHAR) {
                c = ' ';
            }
        }
    }
    SEARCHTEXT[OPTIONS.SEARCHCOUNT] = text;
}

void reset_all() {
    OPTIONS = DEFAULTOPTIONS;
    for (std::string& text : SEARCHTEXT) {
        text.clear();
    }
    kobunit::SETKOBPARTITION(0);
    lister::MASKS[1] = "*.*";
    lister::MASKCOUNT = 0;
}

// The width, the name column, kilobytes, the version and the partition.
bool setting_option(const std::string& parpart, char first, const std::string& rest) {
    bool validpar = false;
    if (first == 'B') {
        const std::int16_t width = FVAL(rest);
        OPTIONS.MAXWIDTH = width == 0 ? 79 : width;
        validpar = true;
    }
    if (first == '@') {
        OPTIONS.NAMECOLUMN = FVAL(rest);
        validpar = true;
    }
    if (parpart == "GK") {
        OPTIONS.KBYTESON = true;
        validpar = true;
    }
    if (parpart == "V") {
        console::write_line(lister::VERSION);
        process::halt(0);
    }
    if (first >= '0' && first <= '9') {
        if (parpart.size() > 1) {
            console::write_line(cp437::from_utf8("Achtung: Ungültiges Format für Partitionsnr.!"),
                                console::Stream::failure);
        } else {
            kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(first - '0'));
        }
        validpar = true;
    }
    return validpar;
}

// The comparison mode: what it lists, the name it checks, the level.
bool comparison_option(const std::string& parpart, char first, const std::string& rest) {
    bool validpar = false;
    if (first == '!') {
        OPTIONS.SHOWFOUND = true;
        OPTIONS.SHOWMISSING = true;
        set_checkname(rest);
        validpar = true;
    }
    if (first == '+') {
        OPTIONS.SHOWFOUND = true;
        set_checkname(rest);
        validpar = true;
    }
    if (first == '-') {
        OPTIONS.SHOWMISSING = true;
        set_checkname(rest);
        validpar = true;
    }
    if (first == 'C') {
        // Only the second character counts.
        const char level = parpart.size() > 1 ? parpart[1] : '\0';
        if (level == '-') {
            OPTIONS.IGNOREDASH = true;
            validpar = true;
        } else if (level >= '0' && level <= '3') {
            OPTIONS.COMPARELEVEL = static_cast<std::uint8_t>(level - '0');
            validpar = true;
        } else {
            // Left unrecognised, so the unknown-option warning follows too.
            console::write_line(cp437::from_utf8("Achtung: Falscher Wert für Parameter /C !"),
                                console::Stream::failure);
        }
    }
    return validpar;
}

// The demo screen and its module frequency; /X starts it unless the option
// is known already (known: an earlier rule took it).
bool demo_option(const std::string& parpart, char first, const std::string& rest, bool known) {
    bool validpar = false;
    if (begins_with(parpart, "XX")) {
        const std::int16_t freq = FVAL(parpart.substr(2));
        MODFREQ = (freq < 0 || freq > 30000) ? 8000 : freq;
        validpar = true;
    }
    if (first == 'X' && !validpar && !known) {
        demo::DEMOSCROLLER(rest, MODFREQ);
        process::halt(1);
    }
    return validpar;
}

// What the lines show and how: header and footer, the data-line format,
// the page stop, the signal, the reset to the defaults.
bool output_option(const std::string& parpart) {
    bool validpar = false;
    if (parpart == "N") {
        OPTIONS.HEADERON = false;
        OPTIONS.FOOTERON = false;
        validpar = true;
    }
    if (parpart == "NK") {
        OPTIONS.FOOTERON = false;
        validpar = true;
    }
    if (parpart == "NF") {
        OPTIONS.HEADERON = false;
        validpar = true;
    }
    if (parpart == "NFF") {
        OPTIONS.HEADERON = false;
        OPTIONS.DATAON = false;
        validpar = true;
    }
    if (parpart == "K") {
        OPTIONS.FORMATMODE = FORMAT_COMMENT;
        validpar = true;
    }
    if (parpart == "I") {
        OPTIONS.FORMATMODE = FORMAT_WHERE;
        validpar = true;
    }
    if (parpart == "G") {
        OPTIONS.FORMATMODE = FORMAT_GROUP;
        validpar = true;
    }
    if (parpart == "J") {
        OPTIONS.SPLITNAME = true;
        validpar = true;
    }
    if (parpart == "P") {
        OPTIONS.PAGEWAIT = true;
        validpar = true;
    }
    if (parpart == "Z") {
        // CHECKNAME, CHECKISFILE and MODFREQ stay as they are.
        reset_all();
        validpar = true;
    }
    if (parpart == "D") {
        OPTIONS.FORMATMODE = FORMAT_DESCRIPTION;
        OPTIONS.MAXWIDTH = 255;
        validpar = true;
    }
    if (parpart == "S") {
        OPTIONS.SIGNALON = true;
        validpar = true;
    }
    return validpar;
}

// Tries every rule on one option in turn; more than one may apply (/xx
// keeps /x from starting the demo). Returns whether any recognised it.
bool apply_option(const std::string& parpart) {
    const std::string rest = parpart.empty() ? std::string() : parpart.substr(1);
    const char first = parpart.empty() ? '\0' : parpart[0];
    bool validpar = setting_option(parpart, first, rest);
    validpar = comparison_option(parpart, first, rest) || validpar;
    validpar = demo_option(parpart, first, rest, validpar) || validpar;
    validpar = output_option(parpart) || validpar;
    if (first == 'F' && OPTIONS.SEARCHCOUNT < MAXSEARCH) {
        add_searchtext(rest);
        validpar = true;
    }
    if (parpart == "?" || parpart == "H") {
        SHOWHELP();
    }
    return validpar;
}

} // namespace

bool CHECKISFILE_RULE(const std::string& name) {
    if (name.find_first_of("*?") != std::string::npos) {
        return false;
    }
    // A closing separator names a directory; "/" counts as one on Linux.
    return name.empty() || (name.back() != '\\' && name.back() != '/');
}

void GNUWORDS(const std::vector<std::string>& params) {
    for (const std::string& word : params) {
        if (word == "--help") {
            SHOWWHOLEHELP();
        }
        if (word == "--version") {
            console::write_line(std::string("kobdir ") + lister::VERSION +
                                " (" KOB_SUITE " " KOB_SUITE_VERSION ")");
            process::halt(0);
        }
        const std::string upper = SUPCASE(RTRIM(word));
        if (upper == "/?" || upper == "/H" || upper == "/V") {
            return;
        }
    }
}

void READPARAMS(const std::vector<std::string>& params) {
    MODFREQ = 8000;
    std::size_t index = 0;
    for (;;) {
        std::string partest;
        if (!only_blanks(kobd_cfg::VORGABEOPTIONEN)) {
            partest = SUPCASE(next_default_word());
        } else {
            kobd_cfg::VORGABEOPTIONEN.clear();
            if (index >= params.size()) {
                break;
            }
            partest = SUPCASE(CAP(params[index]));
            ++index;
        }
        if (partest.empty()) {
            continue;
        }
        if (partest[0] != '/') {
            store_mask(partest);
            continue;
        }
        if (!apply_option(RTRIM(partest.substr(1)))) {
            // Built outside the text limit, so that even a word of 255
            // characters shows whole and keeps its bell.
            console::write_line(cp437::from_utf8("Achtung: Unbekannte Option: ") + partest + "\a",
                                console::Stream::failure);
            console::end_line(console::Stream::failure);
            lister::ADDLINES(2);
        }
    }
}

} // namespace options
