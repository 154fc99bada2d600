// Finding and reading the configuration file, and the test that a catalogue
// file is there. Every error here ends the program with exit code 2.
#include "lib/kobd_cfg.h"

#include "lib/kobunit.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <vector>

namespace kobd_cfg {

namespace {

using t_string::CAP;
using t_string::LTRIM;
using t_string::RTRIM;
using t_string::SUPCASE;

[[noreturn]] void stop_with_hint(const std::string& message) {
    console::write_line(message, console::Stream::failure);
    console::write_line(HINWEIS(), console::Stream::failure);
    process::halt(2);
}

// $XDG_CONFIG_HOME/kob/, else ~/.config/kob/; empty when neither can be
// named. A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
std::string xdg_config_dir() {
    std::string base = process::env("XDG_CONFIG_HOME");
    if (!base.empty() && base[0] == '/') {
        if (base.back() != '/') {
            base += '/';
        }
        return CAP(base + "kob/");
    }
    std::string home = process::env("HOME");
    if (home.empty()) {
        return std::string();
    }
    if (home.back() != '/') {
        home += '/';
    }
    return CAP(home + ".config/kob/");
}

// kob/ under each directory of $XDG_CONFIG_DIRS (/etc/xdg when unset or
// empty), in their order; relative entries are ignored, as the XDG rules ask.
std::vector<std::string> xdg_system_dirs() {
    std::string list = process::env("XDG_CONFIG_DIRS");
    if (list.empty()) {
        list = "/etc/xdg";
    }
    std::vector<std::string> dirs;
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t colon = list.find(':', from);
        if (colon == std::string::npos) {
            colon = list.size();
        }
        std::string dir = list.substr(from, colon - from);
        from = colon + 1;
        if (dir.empty() || dir[0] != '/') {
            continue;
        }
        if (dir.back() != '/') {
            dir += '/';
        }
        dir += "kob/";
        // A directory beyond the text limit would be cut into another name.
        if (dir.size() + 10 <= t_string::MAXLEN) {
            dirs.push_back(dir);
        }
    }
    return dirs;
}

// The first character of a value; an empty value keeps the character set so
// far, since a missing character cannot stand for anything.
char first_char_or(const std::string& value, char previous) {
    return value.empty() ? previous : value[0];
}

// KD_KOBVERZ as it stands in the file, before the upper-casing, for the
// path resolver: the spelling the user wrote is looked for first.
std::string kobverz_written;

// The places a configuration file was looked for, for the message when
// none is found.
std::vector<std::string> searched;

bool try_open(files::TextIn& in, const std::string& name) {
    searched.push_back(name);
    return files::open_text(in, name) == 0;
}

// A Linux name (UTF-8) in the CP437 of the messages.
std::string shown_path(const std::string& name) {
    return cp437::from_utf8(name);
}

// Without any configuration file a new user needs to know where one may go:
// in unix mode the places searched follow the message, in their order.
[[noreturn]] void stop_not_found() {
    console::write_line("Fehler: Konnte Konfigurationsdatei nicht finden!",
                        console::Stream::failure);
    console::write_line(HINWEIS(), console::Stream::failure);
    if (console::mode() == console::Mode::unix) {
        console::write_line("Gesucht in dieser Reihenfolge:", console::Stream::failure);
        for (const std::string& place : searched) {
            console::write_line("  " + shown_path(place), console::Stream::failure);
        }
    }
    process::halt(2);
}

void apply(const std::string& key, const std::string& value, const std::string& written) {
    bool known = false;
    if (key == "KD_FASTMODUS") {
        known = true;
        const std::int16_t v = t_string::FVAL(value);
        if (v < 0 || v > 2) {
            KOBCFGERROR("Fastmodus erlaubt nur Wert zwischen 0 und 2!");
        }
        FASTMODE = v;
    }
    if (key == "KD_GRUPPENSPRUNG") {
        known = true;
        const std::int16_t v = t_string::FVAL(value);
        if (v < 0 || v > 1) {
            KOBCFGERROR("Gruppensprung erlaubt nur Wert zwischen 0 und 1!");
        }
        FASTGROUPJUMP = v;
    }
    if (key == "KD_TRENNZEICHEN") {
        known = true;
        TRENNCHAR = first_char_or(value, TRENNCHAR);
    }
    if (key == "KD_VORGABEOPTIONEN") {
        known = true;
        VORGABEOPTIONEN = CAP(LTRIM(RTRIM(value)) + " ");
    }
    if (key == "KD_ERSATZZEICHEN") {
        known = true;
        SPACECHAR = first_char_or(value, SPACECHAR);
    }
    if (key == "KD_KOBVERZ") {
        known = true;
        // Taken as it is: the directory must end with its separator itself.
        RKOBDIR = value;
        kobverz_written = written;
    }
    if (!known) {
        KOBCFGERROR("Unbekanntes KOBDIR-Konfigurationsparameter!");
    }
}

void parse_line(const std::string& raw) {
    if (raw.empty()) {
        return;
    }
    if (raw[0] == '[') {
        // The last character is taken for the closing bracket, whatever it is.
        const std::string header = RTRIM(raw);
        const std::string name = header.size() >= 2 ? header.substr(1, header.size() - 2) : "";
        CFGPRG = SUPCASE(name);
        if (CFGPRG == "KOBDIR") {
            KOBDIRKENNUNG = true;
        }
        return;
    }
    if (CFGPRG != "KOBDIR") {
        return;
    }
    const std::string line = LTRIM(RTRIM(raw));
    if (line.empty() || line[0] == ';' || line[0] == '*') {
        return;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
        KOBCFGERROR(cp437::from_utf8("Ungültige Syntax"));
    }
    const std::string key = SUPCASE(RTRIM(line.substr(0, eq)));
    const std::string written = LTRIM(line.substr(eq + 1));
    apply(key, SUPCASE(written), written);
}

} // namespace

void START() {
    FASTMODE = 1;
    FASTGROUPJUMP = 1;
    TRENNCHAR = '\\';
    SPACECHAR = '_';
    VORGABEOPTIONEN.clear();
    RKOBDIR.clear();
    KOBCFGDA = false;
    CFGNAME.clear();
    CFGPRG.clear();
    CFGLINENO = 0;
    CFGDIR.clear();
    KOBDIRKENNUNG = false;
    kobverz_written.clear();
    searched.clear();
}

std::string HINWEIS() {
    return "Bitte lesen sie \"9. Die Konfigurationsdateien von KOBDIR\" in KOBDIR.DOK";
}

std::string GETLOADPATH() {
    return CAP(process::load_path());
}

void CFGREAD() {
    // Finding the file: KOB.CFG in the directory named by KOB, else
    // KOBDIR.CFG next to the program, else in the user's configuration folder,
    // else in the system's configuration folders.
    RKOBDIR = LTRIM(RTRIM(CAP(process::env("KOB"))));
    if (!RKOBDIR.empty()) {
        RKOBDIR = CAP(paths::dir_prefix(RKOBDIR));
    }
    files::TextIn in;
    KOBCFGDA = false;
    searched.clear();
    if (!RKOBDIR.empty()) {
        CFGNAME = "KOB.CFG";
        KOBCFGDA = try_open(in, CAP(RKOBDIR + CFGNAME));
    }
    if (!KOBCFGDA) {
        CFGNAME = "KOBDIR.CFG";
        RKOBDIR = GETLOADPATH();
        bool found = try_open(in, CAP(RKOBDIR + CFGNAME));
        if (!found) {
            const std::string xdg = xdg_config_dir();
            if (!xdg.empty()) {
                RKOBDIR = xdg;
                found = try_open(in, CAP(RKOBDIR + CFGNAME));
            }
        }
        if (!found) {
            for (const std::string& dir : xdg_system_dirs()) {
                RKOBDIR = dir;
                found = try_open(in, RKOBDIR + CFGNAME);
                if (found) {
                    break;
                }
            }
        }
        if (!found) {
            stop_not_found();
        }
    }
    CFGDIR = RKOBDIR;

    // Reading it: only the [KOBDIR] section is looked at.
    CFGPRG = "XYZ";
    CFGLINENO = 0;
    KOBDIRKENNUNG = false;
    std::string line;
    while (files::read_line(in, line)) {
        ++CFGLINENO;
        parse_line(CAP(line));
    }
    files::close_text(in);
    // Of a catalogue folder written kat/ beside Kat/, kat/ is meant.
    paths::prefer_spelling(RKOBDIR == SUPCASE(kobverz_written) ? kobverz_written : std::string());

    if (CFGNAME == "KOBDIR.CFG" && !KOBDIRKENNUNG) {
        stop_with_hint("Fehler: Es fehlt die KOBDIR-Kennung [KOBDIR] !");
    }
    if (RKOBDIR.empty()) {
        stop_with_hint("Fehler: Sie haben vergessen, KD_KOBVERZ einzurichten!");
    }
}

void KOBCFGERROR(const std::string& cfgtext) {
    console::write_line(CAP("Fehler in " + SUPCASE(CFGDIR) + CFGNAME + ", Zeile " +
                            t_string::FSTR(CFGLINENO, 0) + ": " + cfgtext),
                        console::Stream::failure);
    process::halt(2);
}

void TESTE_OB_DA(const std::string& testname) {
    if (!files::can_open(CAP(RKOBDIR + testname))) {
        TEST_FEHLER(testname);
    }
}

void TEST_FEHLER(const std::string& testname) {
    console::write_line(CAP("Fehler: Konnte die *" + kobunit::KOBEXTENSION() + "-Datei " + RKOBDIR +
                            testname + cp437::from_utf8(" nicht öffnen!")),
                        console::Stream::failure);
    const int p = kobunit::KOBPARTITION;
    if (p >= 1 && p <= 9) {
        console::write_line(std::string("Eine kleiner Tip: Gibt es Partition ") +
                                static_cast<char>('0' + p) + "?",
                            console::Stream::failure);
    }
    console::write_line(HINWEIS(), console::Stream::failure);
    process::halt(2);
}

} // namespace kobd_cfg
