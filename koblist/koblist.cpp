// The run of the batch generator, its options and its help.
#include "koblist/koblist.h"

#include "koblist/change.h"
#include "lib/chain.h"
#include "lib/doserror.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace koblist {

namespace {

using t_string::CAP;

void say(const std::string& text) {
    console::write_line(CAP(text));
}

void say_utf8(const char* utf8) {
    console::write_line(CAP(cp437::from_utf8(utf8)));
}

// Errors and warnings: standard error in unix mode.
void complain(const std::string& text) {
    console::write_line(CAP(text), console::Stream::failure);
}

// How the three templates' lines are taken (UTF-8 or CP437, unix mode only).
files::TextCode kopfcode = files::TextCode::cp437;
files::TextCode hauptcode = files::TextCode::cp437;
files::TextCode fusscode = files::TextCode::cp437;

[[noreturn]] void template_missing(const char* which_utf8, const std::string& name) {
    complain(cp437::from_utf8("Fehler! Konnte die ") + cp437::from_utf8(which_utf8) + " " + name +
             " nicht finden!");
    process::halt(1);
}

void open_template(files::TextIn& file, files::TextCode& code, const std::string& name,
                   const char* which_utf8) {
    if (console::mode() == console::Mode::unix) {
        code = files::text_code(name);
    }
    if (files::open_text(file, name) != 0) {
        template_missing(which_utf8, name);
    }
}

// A failed write ends the run at once; the end of the program removes the
// half-written temporary file, and the old batch file stays. In unix mode the
// batch file is for a Linux shell: UTF-8, lines ending LF. The line comes
// cut to 255 characters already, unless it holds a shell-quoted word, which
// must stay whole.
void write_batch_line(const std::string& line, const std::string& batchname) {
    if (console::mode() == console::Mode::unix) {
        files::write(BATCHDATEI, cp437::to_utf8(line));
        files::write(BATCHDATEI, "\n");
    } else {
        files::write_line(BATCHDATEI, line);
    }
    if (files::write_failed(BATCHDATEI)) {
        process::fatal_io(doserror::DISK_WRITE, batchname);
    }
}

void copy_kopffuss(files::TextIn& file, files::TextCode code, const std::string& batchname) {
    std::string line;
    while (files::read_line(file, line)) {
        write_batch_line(change::CHANGEKOPFFUSS(files::decode_line(code, line)), batchname);
    }
}

void read_version_file(const std::string& name) {
    VERNAME = name;
    files::TextIn file;
    // An empty name names no file here (DOS would read standard input).
    if (VERNAME.empty() || files::open_text(file, VERNAME) != 0) {
        complain("Fehler: Konnte " + VERNAME + cp437::from_utf8(" nicht öffnen!"));
        process::halt(1);
    }
    std::string line;
    KOBDIRVERSION = files::read_line(file, line) ? CAP(line) : std::string();
    files::close_text(file);
}

} // namespace

void BANNER() {
    say("");
    say("KOBLIST v" + VERSION +
        cp437::from_utf8(" - Batchdateien für KOBDIR, von den Entwicklern "
                         "der KOB-Werkzeuge"));
    say_utf8("Fehler und Vorschläge bitte an die Betreuer der KOB-Werkzeuge melden.");
}

void HELP() {
    say("Syntax:");
    say_utf8("KOBLIST <Kopfdatei> <Hauptd.> <Fußd.> <Batchd.> [/<Part.Nr.>] [/v<Vers.datei>]");
    say("");
    say("Sinn und Zweck:");
    say("KOBLIST erzeugt eine Batchdatei.");
    say("Diese Batchdatei gibt ALLE Dateien in KOB, sortiert nach Gruppen,");
    say("mittels KOBDIR in eine Datei aus.");
    say("Starten sie einfach mal KOBGEN.BAT!");
    say("");
    say("Genaueres entnehmen Sie bitte Kapitel 11 aus KOBDIR.DOK!");
    say("");
    say("Achtung: KOBLIST benutzt die KOBDIR-Konfigurationsdatei!");
}

void READOPTIONS(const std::vector<std::string>& params) {
    for (std::size_t i = 4; i < params.size(); ++i) {
        const std::string& p = params[i];
        const bool marked = !p.empty() && (p[0] == '/' || p[0] == '-');
        if (marked && p.size() == 2 && p[1] >= '0' && p[1] <= '9') {
            kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(p[1] - '0'));
        } else if (marked && p.size() >= 2 && (p[1] == 'v' || p[1] == 'V')) {
            read_version_file(p.substr(2));
        } else {
            complain(cp437::from_utf8("Warnung: Ungültiges Parameter ") + p);
        }
    }
}

namespace {

// The four files of a run, as named by the first four parameters.
struct NAMES {
    std::string kopf, haupt, fuss, batch;
};

// The GNU words, anywhere on the line: the first four parameters are file
// names, but no one names a template --help.
void gnu_words(const std::vector<std::string>& params) {
    for (const std::string& p : params) {
        if (p == "--version") {
            console::write_line("koblist " + VERSION + " (" KOB_SUITE " " KOB_SUITE_VERSION ")");
            process::halt(0);
        }
        if (p == "--help") {
            BANNER();
            HELP();
            process::halt(0);
        }
    }
}

// The configuration and the partition descriptions; without these the
// batch file is still made, with the partition's data wrong.
void read_configuration() {
    kobd_cfg::CFGREAD();
    kobunit::SETKOBDIR(kobd_cfg::RKOBDIR);
    kobunit::READPARTINFO();
    if (!kobunit::PARTINFREAD) {
        complain("Warnung: Partitionsinfo " + kobunit::KOBDIR +
                 "PARTINFO.KOB konnte nicht gelesen werden!");
        complain("         Deshalb werden die Partitionsdaten nicht korrekt sein!");
    }
}

// The templates first, so that a wrong name leaves an existing batch file
// alone; the batch file is written beside the old one and replaces it only
// when it is complete.
void open_files(const NAMES& n) {
    open_template(KOPFDATEI, kopfcode, n.kopf, "Kopfdatei");
    open_template(HAUPTDATEI, hauptcode, n.haupt, "Hauptdatei");
    open_template(FUSSDATEI, fusscode, n.fuss, "Fußdatei");
    if (const int error = files::create_text(BATCHDATEI, n.batch); error != 0) {
        process::fatal_io(error, n.batch);
    }
}

// One main block per group, in the order of the group chain.
void write_main_blocks(const NAMES& n) {
    GROUPCOUNT = 0;
    say("Verarbeite Hauptdatei " + n.haupt + "...");
    kobunit::INITANFANGUNDABC();
    kobunit::OPENKOBGROUPS();
    // A start value of 0 is an empty group chain: no main block at all.
    chain::WALK groups =
        chain::START(kobunit::KOBGROUPS, kobunit::KOBGROUPSANFANG, KOBGROUPS_NEXT_AT);
    while (const unsigned char* rec = chain::STEP(groups)) {
        ++GROUPCOUNT;
        kobformat::decode(rec, GROUPREC);
        say("  Gruppe " + t_string::FSTR(GROUPCOUNT, 0) + ": " + console::shown(GROUPREC.KURZNAME));
        const change::HAUPTWERTE werte = change::MAKEHAUPTWERTE(GROUPREC);
        files::rewind_text(HAUPTDATEI); // the main block again from its first line
        std::string line;
        while (files::read_line(HAUPTDATEI, line)) {
            write_batch_line(change::CHANGEHAUPT(files::decode_line(hauptcode, line), werte),
                             n.batch);
        }
    }
}

// Closes everything; the batch file takes its place only now.
void close_files(const NAMES& n) {
    kobunit::CLOSE(kobunit::KOBGROUPS);
    if (const int error = files::close_text(BATCHDATEI); error != 0) {
        process::fatal_io(error, n.batch);
    }
    files::close_text(KOPFDATEI);
    files::close_text(HAUPTDATEI);
    files::close_text(FUSSDATEI);
}

} // namespace

void RUN(const std::vector<std::string>& params) {
    gnu_words(params);
    // The banner always; the help needs no configuration.
    BANNER();
    if (params.size() < 4) {
        HELP();
        process::halt(0);
    }
    const NAMES names{params[0], params[1], params[2], params[3]};
    read_configuration();
    KOBDIRVERSION = "X.Y";
    READOPTIONS(params);
    // The catalogue files needed.
    kobd_cfg::TESTE_OB_DA("SYS" + kobunit::KOBEXTENSION());
    kobd_cfg::TESTE_OB_DA("GROUPS" + kobunit::KOBEXTENSION());
    open_files(names);

    say("Bitte warten, erstelle Batchdatei " + names.batch + ":");
    say("");
    say("Verarbeite Kopfdatei " + names.kopf + "...");
    copy_kopffuss(KOPFDATEI, kopfcode, names.batch);
    write_main_blocks(names);
    say(cp437::from_utf8("Verarbeite Fußdatei ") + names.fuss + "...");
    copy_kopffuss(FUSSDATEI, fusscode, names.batch);
    close_files(names);

    say("");
    say("Fertig!");
    say("");
    process::halt(0);
}

} // namespace koblist
