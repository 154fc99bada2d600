// The help pages of /? and /h: 86 lines, paged so that each screen fills
// before the prompt asks for the next one.
#include <array>

#include "kobdir/options.h"
#include "kobdir/state.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace options {

namespace {

// Lines 3 to 80; the maker's lines before and after them are built below.
constexpr std::array<const char*, 78> FIXED_LINES = {
    "",                                                                                     // 3
    R"~(Benutzung: KOBDIR {[<Gruppe>\\|<Disk>\][<Dateiname>]} [<Optionen>])~",              // 4
    "",                                                                                     // 5
    R"~(Info: Die Maske (<Gruppe>,<Disk> und <Filename>) darf Wildcards enthalten.)~",      // 6
    R"~(      Diese Maske darf in der Kommandozeile mehrfach auftreten, max. 20 mal!)~",    // 7
    R"~(      Ausgabe enthält alle Dateien, die auf eine der angegebenen Masken passen.)~", // 8
    R"~(Optionen: /k: Ausgabeformat: Name, Kommentar)~",                                    // 9
    R"~(          /i: Ausgabeformat: Name,Größe,Datum,Disk-Id,Grp.kurzn.,Ablage,Laufw.)~",  // 10
    R"~(          /g: Ausgabeformat: Name, Größe, Grp.kurzname, Kommentar)~",               // 11
    R"~(          /j: Name im Format "NAME     EXT" und nicht "NAME.EXT")~",                // 12
    R"~(          /p: Stop der Ausgabe nach einer Seite)~",                                 // 13
    R"~(          /d: Ausgabe im Format der 4DOS-descript.ion-Datei)~",                     // 14
    R"~(              ggfs. Umleiten per " >>descript.ion"!)~",                             // 15
    R"~(          /n: nur die Datenzeilen, aber nicht Kopf-Fußzeilen)~",                    // 16
    R"~(/nk,/nf,/nff: nur Daten- & Kopfzeilen, nur Daten- & Fußzeilen, nur Fußzeilen)~",    // 17
    R"~(         /gk: Ausgabe aller Dateigrößen in KBytes)~",                               // 18
    R"~(/f<suchtext>: nur Ausgabe der Dateien mit <suchtext> im Kommentar)~",               // 19
    R"~(  /b<breite>: Ausgabe wird auf <breite> Zeichen pro Zeile beschränkt)~",            // 20
    R"~(       /<nr>: Ausgabe der KOB-Partition <nr>, wobei <nr> zwischen 0 und 9)~",       // 21
    R"~(          /v: Die Versionsnr. wird ausgegeben. Sinnvoll für KOBLIST)~",             // 22
    R"~(          /z: Alle Optionen zurücksetzen (wichtig für in KOBDIR.CFG gesetzte)~",    // 23
    R"~(              Standard-Optionen))~",                                                // 24
    R"~(Spezialoptionen:)~",                                                                // 25
    R"~(/!<datei/verz.>: Kontrolle, ob die Dateien in der Datei <datei> oder im)~",         // 26
    R"~(                 Verzeichnis <verz.> in KOB vorhanden sind oder nicht)~",           // 27
    R"~(/+<datei/verz.>: wie /!, _nur_ Ausgabe der in KOB vorhandenen Dateien)~",           // 28
    R"~(/-<datei/verz.>: wie /!, _nur_ Ausgabe der nicht in KOB vorhandenen Dateien)~",     // 29
    R"~(          /c<x>: Gibt Art des Checks für Gleichheit einer Datei an:)~",             // 30
    R"~(                 wobei <x>= 0: nur Name ohne Extension; 1: Name und Extension;)~",  // 31
    R"~(                 2: Name, Extension und Größe; 3: Name, Ext., Größe und Datum.)~",  // 32
    R"~(            /c-: "-", "_" und "" werden beim Vergleich gleich behandelt, d.h.:)~",  // 33
    R"~(                                        car_041.jpg = car-041.jpg = car041.jpg)~",  // 34
    R"~(             /s: Bei /!, /+, /- wird oben rechts ein Signalzeichen angezeigt)~",    // 35
    R"~(         /@<nr>: Bei /!, /+, /- wird der Filename ab Spalte <nr> erwartet)~",       // 36
    "",                                                                                     // 37
    R"~(  Achtung: <datei> darf keine Wildcards enthalten!)~",                              // 38
    R"~(           Ein Verzeichnis <verz.> erkennt KOBDIR am abschließenden "\" oder)~",    // 39
    R"~(           an enthaltenen Wildcards ("*" oder "?") !)~",                            // 40
    "",                                                                                     // 41
    R"~(  Achtung: Die Schalter /k,/i,/j,/p,/d,/n,... gelten auch für /!,/+,/-)~",          // 42
    "",                                                                                     // 43
    R"~(        /?, /h: Diese Seiten :-))~",                                                // 44
    "",                                                                                     // 45
    "",                                                                                     // 46
    "",                                                                                     // 47
    "",                                                                                     // 48
    R"~(Beispiele: KOBDIR MODS\\POP*.*  listet alle Dateien, die mit POP anfangen und)~",   // 49
    R"~(                                 in der Gruppe MODS sind)~",                        // 50
    R"~(    KOBDIR BIL*\*.GIF /F640 /2  listet alle GIFs in Partition 2, die auf Disks)~",  // 51
    R"~(                                 sind, deren Disk-Id mit BIL anfängt und in)~",     // 52
    R"~(                                 deren Kommentar der Suchtext "640" vorkommt.)~",   // 53
    R"~(        KOBDIR SPIELE_1?\*.LZH  listet alle LZH-Archive auf Disketten, die auf)~",  // 54
    R"~(                                 den Disks "SPIELE 10" bis "SPIELE 19" liegen)~",   // 55
    R"~(KOBDIR *.gif /d >>descript.ion  ergänzt die 4DOS-Description Datei um die)~",       // 56
    R"~(                                 Kommentare, die in KOB stehen)~",                  // 57
    R"~(  KOBDIR /!d:\neueprgs.txt /c0  Kontrolliert, ob die Dateinamen, die in der)~",     // 58
    R"~(                                 Textdatei neueprgs.txt stehen, schon mit KOB)~",   // 59
    R"~(                                 archiviert wurden oder nicht)~",                   // 60
    R"~(       KOBDIR /-e:\p\*.gif /c3  Gibt die *.gif-Dateien,die im Verzeichnis e:\p\)~", // 61
    R"~(                                 aber noch nicht mit KOB archiviert sind (Dabei)~", // 62
    R"~(                                 wird Name, Ext., Größe und Datum verglichen!))~",  // 63
    "",                                                                                     // 64
    R"~(Alle Klarheiten beseitigt? :-) Probieren geht über Studieren!)~",                   // 65
    "",                                                                                     // 66
    R"~(Wichtig: "\" ist das Trennsymbol, dies sollte in NIE in irgendwelchen)~",           // 67
    R"~(         Gruppen- oder Diskettennamen vorkommen!)~",                                // 68
    R"~(         "_" ist das Ersatzsymbol für " ", dies sollte ebenfalls nie in)~",         // 69
    R"~(         irgendwelchen Gruppen- oder Diskettennamen vorkommen!)~",                  // 70
    R"~(         Das Trennsymbol und das Ersatzsymbol können in KOBDIR.CFG oder)~",         // 71
    R"~(         KOB.CFG umkonfiguriert werden.)~",                                         // 72
    R"~(         Lesen sie hierzu bitte "9. Die Konfigurationsdateien von KOBDIR")~",       // 73
    R"~(         in KOBDIR.DOK.)~",                                                         // 74
    "",                                                                                     // 75
    R"~(Außerdem: KOBDIR übergibt das Ergebnis seiner Arbeit per ERRORLEVEL:)~",            // 76
    R"~(          ERRORLEVEL=2: Unkorrekter Programmablauf;)~",                             // 77
    R"~(          ERRORLEVEL=1: Keine Dateien gefunden; ERRORLEVEL=0: Alles klar)~",        // 78
    R"~(In Batch-Dateien: Mit "KOBDIR xyz.arj >NUL" suchen, per ERRORLEVEL abfragen!)~",    // 79
    "",                                                                                     // 80
};

// The maker's contact lines at the end and the thanks; six lines, so that
// the pages fall as they always did.
constexpr std::array<const char*, 6> CLOSING_LINES = {
    "Kontakt: Die Anschrift des Betreuers dieser Portierung steht in README.md;",
    "         dorthin gehen auch Fehlerberichte, Fragen und Vorschläge.",
    "         Bitte bei Fehlern die Ausgabe von KOBDIR /v mitschicken.",
    "",
    "Dank an alle, die ihre Disketten noch immer mit KOB katalogisieren,",
    "und an den Autor des DOS-Originals, dessen Verhalten hier nachgebaut ist.",
};

} // namespace

// Builds the whole help text afresh on each call and leaves counting and waiting to the callers,
// so the paged and the unpaged help show the same text. The order of the pushes is the order on
// the screen: two heading lines, the 78 of FIXED_LINES, then the 6 of CLOSING_LINES, which makes 2
// + 78 + 6 = 86. The strings come back ready for the console, already in code page 437, so a
// caller must not convert them a second time.
std::vector<std::string> HELPLINES() {
    std::vector<std::string> lines;
    // Beginning with a std::string makes each + join text even where VERSION is a plain character
    // array or pointer. The conversion takes the joined line, so the version passes through it
    // too.
    lines.push_back(cp437::from_utf8(std::string("KOBDIR v") + lister::VERSION +
                                     " (c) 2026 Linux-Portierung, Kontakt: siehe README.md"));
    // This line holds ASCII only, which has the same bytes in UTF-8 and code page 437, so it goes
    // in unconverted; an umlaut added here would need from_utf8 like the other lines. The indent
    // of 40 and the 33 characters of text end at column 73, inside an 80-column screen.
    lines.push_back(t_string::SPACE(40) + "Fehlerberichte bitte mit Beispiel");
    for (const char* line : FIXED_LINES) {
        lines.push_back(cp437::from_utf8(line));
    }
    for (const char* line : CLOSING_LINES) {
        lines.push_back(cp437::from_utf8(line));
    }
    return lines;
}

// Writes one help line and, when that line fills the page, holds the output until a key comes. The
// count lives in lister::LINES and outlasts the call, so whoever starts a paged text has to set it
// to 0 first, as SHOWHELP does.
void HELPWRITELN(const std::string& line) {
    console::write_line(line);
    ++lister::LINES;
    if (lister::LINES >= lister::MAXLINES) {
        // Prompt and blanking are not counted, so the next page again takes MAXLINES help lines.
        lister::LINES = 0;
        // In code page 437 each umlaut is one byte and one column, which makes the prompt 47
        // columns wide. The 58 blanks written after the key cover it with 11 to spare; a prompt
        // longer than 58 would leave its tail on the screen.
        console::write(cp437::from_utf8("Drücke eine Taste für die nächste Hilfsseite..."));
        lister::WAITFORKEY();
        // Back to the start of the line, and blank the prompt out.
        console::write("\r" + t_string::SPACE(58));
        console::end_line();
    }
}

// The paged help: each line goes through HELPWRITELN, which does the counting and the waiting.
void SHOWHELP() {
    // Lines counted before the help began would otherwise shorten its first page: with 10 already
    // counted and MAXLINES at 24, the first prompt would come after 14 lines.
    lister::LINES = 0;
    // The returned vector lives until the loop ends, so the reference to each line stays valid
    // while HELPWRITELN waits for a key.
    for (const std::string& line : HELPLINES()) {
        HELPWRITELN(line);
    }
    // The paged help hands halt a 1, the unpaged one a 0. The help text itself names 1 as the
    // ERRORLEVEL for no files found and 0 for all well, so a change here can alter what a batch
    // file sees.
    process::halt(1);
}

// The same 86 lines in one run. It goes past HELPWRITELN straight to the console, so it neither
// reads nor changes LINES and MAXLINES and asks for no key between pages.
void SHOWWHOLEHELP() {
    for (const std::string& line : HELPLINES()) {
        console::write_line(line);
    }
    process::halt(0);
}

} // namespace options
