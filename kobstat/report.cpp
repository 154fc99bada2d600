// The statistics report: start-up, command line, pages, walks and summary.
#include "kobstat/report.h"

#include "kobstat/groupwalk.h"
#include "kobstat/params.h"
#include "kobstat/render.h"
#include "lib/chain.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/lanes.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace report {

namespace {

using render::C_HILITE;
using render::C_RESET;
using render::C_TITLE;
using render::PAGEWRITELN;
using t_string::FSTR;

constexpr int BANNERWIDTH = 79;

std::string U(const char* utf8) {
    return cp437::from_utf8(utf8);
}

std::string BAR(std::int64_t wert, std::int64_t teiler) {
    return render::BALKEN(wert, teiler, 60, params::ONLYASCII ? 1 : 0);
}

void BANNER() {
    if (params::NOHEADER) {
        return;
    }
    std::string line1 =
        "KOBSTAT v" + VERSION + " - Statistik der KOB-Diskettenkataloge (Freeware, Linux-Fassung)";
    line1 = t_string::LEFT(line1 + t_string::SPACE(BANNERWIDTH), BANNERWIDTH);
    const std::string info = "Fragen und Fehler bitte an die Betreuer der KOB-Werkzeuge";
    const std::string line2 = t_string::SPACE(BANNERWIDTH - static_cast<int>(info.size())) + info;
    PAGEWRITELN(C_TITLE + line1 + C_RESET);
    PAGEWRITELN(C_TITLE + line2 + C_RESET);
    if (!params::PARERROR) {
        const std::string hint = U("KOBSTAT /? für Hilfe");
        PAGEWRITELN(t_string::SPACE(BANNERWIDTH - static_cast<int>(hint.size())) + hint);
    }
}

[[noreturn]] void ENDE(int code) {
    console::write_eof_mark();
    process::halt(code);
}

[[noreturn]] void HELPPAGE() {
    static const char* const lines[] = {
        "Syntax  : KOBSTAT [Optionen]",
        "Optionen:",
        "      /d: Detaillierte Informationen über Gruppen",
        "      /s: Nur die Summe aller Partitionen ausgeben",
        "      /g: Detaillierte Informationen über Gruppen mit Balkengraphik",
        "     /g1: Wie /g, nur leicht veränderte Balkengraphik",
        "/g+,/g1+: Wie /g bzw. /g1, nur wird zusätzlicher Balken für Disks angezeigt",
        "      /a: Nur Zeichen mit einem ASCII-Code <=127 werden ausgegeben,",
        "          für die Balkengraphik werden andere Zeichen benutzt,",
        "          deutsche Sonderzeichen werden konvertiert",
        "      /n: Nur die Datenzeilen (Kopfzeile wird weggelassen)",
        "     /gk: Größenangaben in KBytes (1KByte = 1024 Bytes)",
        "     /gm: Größenangaben in MBytes (1MByte = 1024 KBytes = 1048576 Bytes)",
        "      /p: Pause nach jeder vollen Seite",
        "   /<nr>: Nur Informationen über Partition <nr>",
        "      /f: Farbige Ausgabe (nur mit installiertem ANSI.SYS)",
        "  /h, /?: Diese Seite",
        "",
        "KOBSTAT gibt eine kleine Statistik über die Größe und Anzahl der Dateien",
        "in den einzelnen Gruppen, Partitionen und deren Summe aus.",
        "",
    };
    for (const char* line : lines) {
        PAGEWRITELN(U(line));
    }
    ENDE(0);
}

// The whole page reports the invalid argument, so it is a failure message;
// the banner before it is not.
[[noreturn]] void ERRORPAGE() {
    const console::Stream to = console::Stream::failure;
    PAGEWRITELN("", to);
    PAGEWRITELN(params::PARERRORTEXT, to);
    PAGEWRITELN("", to);
    PAGEWRITELN(U("KOBSTAT /? für Hilfe!"), to);
    ENDE(1);
}

// Every chain is walked by the one chain walker, which ends a damaged chain
// (a link out of its file, a chain that loops) with the read error of that
// file. Of the files and disks only the size and the number are needed; they
// are read in place. The groups' chains are walked side by side (on worker
// threads for a large catalogue), but the groups are counted, printed and
// checked in the order of the group chain: a damaged chain is reported when
// its group's turn comes, so the output up to the error is the same as when
// the groups are walked one after the other.

// Graphics mode walks every chain twice: the first pass finds the maxima
// the bars are drawn against. The counts of the first pass are kept for the
// second, for at most COUNTED groups (24 bytes each, a group being a line of
// the report): the second pass then reads only the group chain. Groups past
// that bound are walked again.
constexpr std::size_t COUNTED = 65536;

namespace counts {
std::vector<groupwalk::COUNTS> kept;
std::size_t next = 0; // the group of the pass in the order of the walks
} // namespace counts

bool known(groupwalk::COUNTS& c) {
    const std::size_t n = counts::next++;
    if (RUN == 1 && n < counts::kept.size()) {
        c = counts::kept[n];
        return true;
    }
    return false;
}

void take(const unsigned char* grouprec, const groupwalk::COUNTS& c) {
    kobformat::decode(grouprec, GROUPSREC);
    GRUPPENANZAHLGESAMT = c.anzahl;
    GRUPPENGROESSEGESAMT = c.groesse;
    GRUPPENDISKSGESAMT = c.diskzahl;
    if (params::GRAPHIKAN && RUN == 0 && counts::kept.size() < COUNTED) {
        counts::kept.push_back(c);
    }

    if (!params::SUMONLY && params::GRUPPENAN) {
        PAGEWRITELN(GROUPLINE());
    }
    if (params::GRAPHIKAN) {
        if (RUN == 0) {
            if (GRUPPENDISKSGESAMT > MAXGRUPPENDISKSGESAMT) {
                MAXGRUPPENDISKSGESAMT = GRUPPENDISKSGESAMT;
            }
            if (GRUPPENANZAHLGESAMT > MAXGRUPPENANZAHLGESAMT) {
                MAXGRUPPENANZAHLGESAMT = GRUPPENANZAHLGESAMT;
            }
            if (GRUPPENGROESSEGESAMT > MAXGRUPPENGROESSEGESAMT) {
                MAXGRUPPENGROESSEGESAMT = GRUPPENGROESSEGESAMT;
            }
        } else if (params::GRUPPENAN) {
            if (!params::DISKAUS) {
                PAGEWRITELN(DISKSBARLINE());
            }
            PAGEWRITELN(FILESBARLINE());
            PAGEWRITELN(SIZEBARLINE());
        }
    }

    PARTDISKSGESAMT += GRUPPENDISKSGESAMT;
    PARTANZAHLGESAMT += GRUPPENANZAHLGESAMT;
    PARTGROESSEGESAMT += GRUPPENGROESSEGESAMT;
    PARTGRUPPENGESAMT += 1;
}

void GROUPWALK() {
    groupwalk::WALK(chain::LANETHREADS(kobunit::KOBFILES), groupwalk::VISITOR{known, take});
}

void PARTITION(int p) {
    P = static_cast<std::uint8_t>(p);
    PARTGRUPPENGESAMT = 0;
    PARTDISKSGESAMT = 0;
    PARTANZAHLGESAMT = 0;
    PARTGROESSEGESAMT = 0;
    if (!EVALUATED(p)) {
        return;
    }
    kobunit::SETKOBPARTITION(P);
    kobunit::INITANFANGUNDABC();
    kobunit::OPENKOBFILES();
    kobunit::OPENKOBGROUPS();
    kobunit::OPENKOBDISKS();
    if (!params::SUMONLY) {
        if (EINEAUSGABE) {
            PAGEWRITELN(SEPARATORLINE());
        }
        PAGEWRITELN(PARTITIONLINE());
    }
    GROUPWALK();
    kobunit::CLOSE(kobunit::KOBDISKS);
    kobunit::CLOSE(kobunit::KOBGROUPS);
    kobunit::CLOSE(kobunit::KOBFILES);
    if (!params::SUMONLY) {
        for (const std::string& line :
             TOTALLINES(PARTGRUPPENGESAMT, PARTDISKSGESAMT, PARTANZAHLGESAMT, PARTGROESSEGESAMT)) {
            PAGEWRITELN(line);
        }
        if (!params::NOOUTPUT) {
            EINEAUSGABE = true;
        }
    }
    DISKSGESAMT += PARTDISKSGESAMT;
    GRUPPENGESAMT += PARTGRUPPENGESAMT;
    GROESSEGESAMT += PARTGROESSEGESAMT;
    ANZAHLGESAMT += PARTANZAHLGESAMT;
}

void SUMMARY() {
    if (params::PFROM == params::PTO && !params::SUMONLY) {
        return;
    }
    if (!params::SUMONLY) {
        PAGEWRITELN(GRANDSEPARATORLINE());
    }
    if (params::SUMONLY && params::PFROM == params::PTO) {
        PAGEWRITELN(PARTITIONLINE());
    } else {
        PAGEWRITELN(C_HILITE + "Insgesamt:" + C_RESET);
    }
    for (const std::string& line :
         TOTALLINES(GRUPPENGESAMT, DISKSGESAMT, ANZAHLGESAMT, GROESSEGESAMT)) {
        PAGEWRITELN(line);
    }
}

} // namespace

bool EVALUATED(int p) {
    const kobunit::PARTINFO_ENTRY& e = kobunit::PARTINFO[p];
    if (!e.BELEGT) {
        return false;
    }
    const std::string& bez = e.D.BEZEICHNUNG;
    return bez.compare(0, 3, "***") != 0 ||
           t_string::SUPCASE(bez).find("BELEGT") == std::string::npos || params::OVERRIDE;
}

std::string SEPARATORLINE() {
    return std::string(79, '-');
}

std::string GRANDSEPARATORLINE() {
    return std::string(79, '=');
}

std::string PARTITIONLINE() {
    return t_string::CAP(C_HILITE + "Partition " + FSTR(P, 1) + ": " +
                         console::shown(kobunit::PARTINFO[P].D.BEZEICHNUNG) + C_RESET);
}

std::string GROUPLINE() {
    const std::string kurz =
        t_string::LEFT(console::shown(GROUPSREC.KURZNAME) + t_string::SPACE(8), 8);
    return t_string::CAP("    Gruppe: " + C_HILITE + kurz + C_RESET + ", Disks: " + C_HILITE +
                         FSTR(GRUPPENDISKSGESAMT, 5) + C_RESET + ", Dateien: " + C_HILITE +
                         FSTR(GRUPPENANZAHLGESAMT, 6) + C_RESET + ", " + params::GROESSETEXT + ":" +
                         C_HILITE + render::GROESSETOSTR(GRUPPENGROESSEGESAMT) + C_RESET);
}

std::string DISKSBARLINE() {
    return render::C_DISKS + "      Disks  : " + BAR(GRUPPENDISKSGESAMT, MAXGRUPPENDISKSGESAMT) +
           C_RESET;
}

std::string FILESBARLINE() {
    return render::C_GROUPS + "      Dateien: " + BAR(GRUPPENANZAHLGESAMT, MAXGRUPPENANZAHLGESAMT) +
           C_RESET;
}

std::string SIZEBARLINE() {
    return render::C_FILES + t_string::SPACE(6) + params::GROESSETEXT + ": " +
           BAR(GRUPPENGROESSEGESAMT, MAXGRUPPENGROESSEGESAMT) + C_RESET;
}

std::vector<std::string> TOTALLINES(std::int64_t groups, std::int64_t disks, std::int64_t files,
                                    std::int64_t bytes) {
    return {
        "  Gruppen  : " + C_HILITE + FSTR(groups, 10) + C_RESET,
        "  Disketten: " + C_HILITE + FSTR(disks, 10) + C_RESET,
        "  Dateien  : " + C_HILITE + FSTR(files, 10) + C_RESET,
        "  " + params::GROESSETEXT + "  : " + C_HILITE + render::GROESSETOSTR(bytes) + C_RESET,
    };
}

void MAIN(const std::vector<std::string>& args) {
    params::START();
    // The scan writes nothing and needs no configuration; only --version
    // ends the program in it, so that it answers without a configuration.
    params::READPARAMS(args);
    // --help answers at once: no configuration, no page stop.
    if (params::GNUHELP) {
        params::PAGEWAIT = false;
        BANNER();
        HELPPAGE();
    }
    kobd_cfg::CFGREAD();
    kobunit::SETKOBDIR(kobd_cfg::RKOBDIR);

    BANNER();
    if (params::PARERROR) {
        if (params::HELPON) {
            HELPPAGE();
        }
        ERRORPAGE();
    }

    // A wrong catalogue directory is an error, not a report of zeros; a
    // catalogue with its partition information but without a partition's
    // files still gives the zero report.
    kobd_cfg::TESTE_OB_DA("PARTINFO.KOB");
    kobunit::READPARTINFO();
    const int lastrun = params::GRAPHIKAN ? 1 : 0;
    for (int r = 0; r <= lastrun; ++r) {
        RUN = static_cast<std::uint8_t>(r);
        counts::next = 0;
        if (RUN == 0) {
            counts::kept.clear();
        }
        if (params::GRAPHIKAN) {
            params::NOOUTPUT = RUN == 0;
            if (RUN == 0) {
                MAXGRUPPENDISKSGESAMT = 0;
                MAXGRUPPENANZAHLGESAMT = 0;
                MAXGRUPPENGROESSEGESAMT = 0;
            }
        }
        GRUPPENGESAMT = 0;
        DISKSGESAMT = 0;
        ANZAHLGESAMT = 0;
        GROESSEGESAMT = 0;
        for (int p = params::PFROM; p <= params::PTO; ++p) {
            PARTITION(p);
        }
    }
    SUMMARY();
    ENDE(0);
}

} // namespace report
