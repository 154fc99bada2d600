// The configuration reader, run in the probe program copied into a fresh
// folder per case (so that "next to the program" is that folder), with a
// controlled environment. Output is compared byte for byte in the DOS form.
//
// In the texts below {R} stands for the case's root folder and {RU} for the
// same upper-cased; the probe lives in {R}/bin/.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Second line of the messages about a file not found, a missing [KOBDIR] header, an empty
// KD_KOBVERZ and a missing catalogue file. Errors that carry a line number come without it, which
// is why cfg_error does not append it.
const std::string HINT =
    "Bitte lesen sie \"9. Die Konfigurationsdateien von KOBDIR\" in KOBDIR.DOK\n";

// Changes the letters a to z and leaves other bytes alone, whatever the locale, so UTF-8 sequences
// in a folder name pass through unharmed.
std::string upper_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// Replaces both marks wherever they occur. With the root /tmp/a1, "{RU}/KOB/KOB.CFG" becomes
// "/TMP/A1/KOB/KOB.CFG" and "{R}/kob/" becomes "/tmp/a1/kob/". Neither mark is contained in the
// other, so replacing one cannot damage the other.
std::string expand(std::string s, const std::string& root) {
    const std::vector<std::pair<std::string, std::string>> marks = {{"{RU}", upper_ascii(root)},
                                                                    {"{R}", root}};
    for (const auto& [mark, value] : marks) {
        // The search goes on behind the inserted value, not at its start. A value that happened to
        // contain the mark itself would otherwise be replaced again and again without end.
        for (std::size_t at = s.find(mark); at != std::string::npos;
             at = s.find(mark, at + value.size())) {
            s.replace(at, mark.size(), value);
        }
    }
    return s;
}

// The probe's report of the settings after a successful CFGREAD.
std::string settings(int fast, int jump, char trenn, char space, const std::string& vorgabe,
                     const std::string& rkobdir, bool da, const std::string& name) {
    // The order of the lines and the square brackets belong to the compared text. The brackets
    // make blanks at the edges visible: default options given as "/p /k" have to show as "[/P /K
    // ]", with the blank behind them. KOBCFGDA is 1 in the cases where KOB.CFG was the file read,
    // and 0 where it was a KOBDIR.CFG.
    return "FASTMODE=" + std::to_string(fast) + "\nFASTGROUPJUMP=" + std::to_string(jump) +
           "\nTRENNCHAR=" + trenn + "\nSPACECHAR=" + space + "\nVORGABEOPTIONEN=[" + vorgabe +
           "]\nRKOBDIR=[" + rkobdir + "]\nKOBCFGDA=" + (da ? "1" : "0") + "\nCFGNAME=" + name +
           "\n";
}

// Defaults, read from KOBDIR.CFG next to the program.
std::string defaults_in(const std::string& rkobdir, bool da = false,
                        const std::string& name = "KOBDIR.CFG") {
    // Values that hold when the file sets nothing: fast mode 1, group jump 1, backslash as
    // separator, underscore in place of blanks, no default options. Without KD_KOBVERZ the
    // catalogue folder is the one the configuration was found in, so rkobdir also tells which of
    // several files was taken.
    return settings(1, 1, '\\', '_', "", rkobdir, da, name);
}

// The file name is passed with {RU}, because the program reports the path in capitals. The line
// number counts from 1 and includes empty lines, comments and lines of other sections.
std::string cfg_error(const std::string& file, int line, const std::string& text) {
    return "Fehler in " + file + ", Zeile " + std::to_string(line) + ": " + text + "\n";
}

// A KOBDIR.CFG of the header and comment lines whose line number bad is
// the first without an equals sign.
std::string long_config(int bad) {
    std::string text = "[KOBDIR]\r\n";
    for (int line = 2; line < bad; ++line) {
        text += "; Kommentar\r\n";
    }
    return text + "KEIN GLEICHHEITSZEICHEN\r\n";
}

// One run of the probe: what lies on disk, what the environment holds, and what must come out. The
// marks {R} and {RU} are replaced in file contents, environment values and the expected output,
// but not in args or in the file paths.
struct CfgCase {
    const char* what;
    // A file with empty contents is there for its name alone, as with the catalogue files whose
    // presence is tested.
    std::vector<std::pair<std::string, std::string>> files; // path below {R}, contents
    e2e::Env env;                                           // added to KOBTEXT and HOME
    // Without arguments the probe reports the settings it has read. With "teste" it takes a
    // partition number and file names and looks for those files in the catalogue folder: partition
    // 0 means the extension .KOB, partition 5 means .KO5.
    std::vector<std::string> args;
    // Messages on errors stand here too, since the runs use the DOS form, which puts them on
    // standard output.
    std::string expected; // UTF-8, "\n" line ends
    // Exit code of the probe, 0 after success and 2 after each of the configuration and catalogue
    // errors listed here.
    int code;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CfgCase& c, std::ostream* os) {
    *os << c.what;
}

// Relative to {R} like the other paths in files, so it carries no mark. The probe is copied into
// the same folder, which makes this the file next to the program.
const std::string BINCFG = "bin/KOBDIR.CFG";

// The places are tried in this order: KOB.CFG in the folder named by KOB, KOBDIR.CFG next to the
// program, kob/KOBDIR.CFG below XDG_CONFIG_HOME or else below HOME/.config, and last
// kob/KOBDIR.CFG below each entry of XDG_CONFIG_DIRS. Several cases put a second file at the place
// that must lose and give it KD_FASTMODUS=0, so that reading the wrong one shows as FASTMODE=0. A
// missing [KOBDIR] section is an error in KOBDIR.CFG but is accepted in KOB.CFG, where the
// defaults then stay.
std::vector<CfgCase> cases() {
    return {
        // Finding the file.
        {"nothing to be found",
         {},
         {},
         {},
         "Fehler: Konnte Konfigurationsdatei nicht finden!\n" + HINT,
         2},
        {"KOBDIR.CFG holding only its header",
         {{BINCFG, "[KOBDIR]\r\n"}},
         {},
         {},
         defaults_in("{R}/bin/"),
         0},
        {"KOB without a final separator, KOB.CFG without a KOBDIR section",
         {{"kob/KOB.CFG", "[ANDERES]\nirgendwas ohne Gleichheitszeichen\n"},
          {BINCFG, "[KOBDIR]\nKD_FASTMODUS=0\n"}},
         {{"KOB", "{R}/kob"}},
         {},
         defaults_in("{R}/kob/", true, "KOB.CFG"),
         0},
        {"KOB with a final separator",
         {{"kob/KOB.CFG", "[KOBDIR]\nKD_FASTMODUS=0\n"}},
         {{"KOB", "{R}/kob/"}},
         {},
         settings(0, 1, '\\', '_', "", "{R}/kob/", true, "KOB.CFG"),
         0},
        {"KOB with blanks around it",
         {{"kob/KOB.CFG", "[KOBDIR]\n"}},
         {{"KOB", "   {R}/kob  "}},
         {},
         defaults_in("{R}/kob/", true, "KOB.CFG"),
         0},
        {"KOB set, but no KOB.CFG there: the program's folder, not KOB's",
         {{"kob/OTHER.TXT", ""}, {BINCFG, "[KOBDIR]\n"}},
         {{"KOB", "{R}/kob"}},
         {},
         defaults_in("{R}/bin/"),
         0},
        {"KOB of blanks only counts as unset",
         {{"cwd/KOB.CFG", "[KOBDIR]\nKD_FASTMODUS=0\n"}, {BINCFG, "[KOBDIR]\n"}},
         {{"KOB", "    "}},
         {},
         defaults_in("{R}/bin/"),
         0},
        {"KOB empty counts as unset",
         {{BINCFG, "[KOBDIR]\n"}},
         {{"KOB", ""}},
         {},
         defaults_in("{R}/bin/"),
         0},
        {"KOB naming a drive: KOB.CFG on that drive, nothing appended",
         {{"kob/KOB.CFG", "[KOBDIR]\n"}},
         {{"KOB", "C:"}, {"KOB_DRIVE_C", "{R}/kob"}},
         {},
         defaults_in("C:", true, "KOB.CFG"),
         0},
        {"the user's configuration folder from XDG_CONFIG_HOME",
         {{"xdg/kob/KOBDIR.CFG", "[KOBDIR]\n"}},
         {{"XDG_CONFIG_HOME", "{R}/xdg"}},
         {},
         defaults_in("{R}/xdg/kob/"),
         0},
        {"the user's configuration folder below HOME",
         {{"home/.config/kob/KOBDIR.CFG", "[KOBDIR]\n"}},
         {},
         {},
         defaults_in("{R}/home/.config/kob/"),
         0},
        {"the program's folder before the user's configuration folder",
         {{"xdg/kob/KOBDIR.CFG", "[KOBDIR]\nKD_FASTMODUS=0\n"}, {BINCFG, "[KOBDIR]\n"}},
         {{"XDG_CONFIG_HOME", "{R}/xdg"}},
         {},
         defaults_in("{R}/bin/"),
         0},
        {"KOB.CFG before the user's configuration folder",
         {{"xdg/kob/KOBDIR.CFG", "[KOBDIR]\nKD_FASTMODUS=0\n"}, {"kob/KOB.CFG", ""}},
         {{"XDG_CONFIG_HOME", "{R}/xdg"}, {"KOB", "{R}/kob"}},
         {},
         defaults_in("{R}/kob/", true, "KOB.CFG"),
         0},
        {"a relative XDG_CONFIG_HOME is ignored",
         {{"cwd/xdg/kob/KOBDIR.CFG", "[KOBDIR]\n"}},
         {{"XDG_CONFIG_HOME", "xdg"}},
         {},
         "Fehler: Konnte Konfigurationsdatei nicht finden!\n" + HINT,
         2},
        {"an error in the user's configuration folder names that folder",
         {{"xdg/kob/KOBDIR.CFG", "[KOBDIR]\nfalsch\n"}},
         {{"XDG_CONFIG_HOME", "{R}/xdg/"}},
         {},
         cfg_error("{RU}/XDG/KOB/KOBDIR.CFG", 2, "Ungültige Syntax"),
         2},

        // The catalogue folder is looked for as written, then upper-cased,
        // then without regard to case; only kat/ holds the files asked for.
        {"KD_KOBVERZ as written comes before another case of it",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ={R}/x/kat/\n"},
          {"x/kat/SYS.KOB", ""},
          {"x/kat/GROUPS.KOB", ""},
          {"x/Kat/ANDERES.TXT", ""},
          {"x/KAT/ANDERES.TXT", ""}},
         {},
         {"teste", "0", "SYS", "GROUPS"},
         "OK\n",
         0},
        {"KD_KOBVERZ upper-cased comes before another case of it",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ={R}/x/kat/\n"},
          {"x/KAT/SYS.KOB", ""},
          {"x/Kat/ANDERES.TXT", ""}},
         {},
         {"teste", "0", "SYS"},
         "OK\n",
         0},
        {"KD_KOBVERZ is found without regard to case",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ={R}/x/kAt/\n"}, {"x/Kat/SYS.KOB", ""}},
         {},
         {"teste", "0", "SYS"},
         "OK\n",
         0},
        {"a missing catalogue file of KD_KOBVERZ is named in capitals",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ={R}/x/kat/\n"}, {"x/kat/GROUPS.KOB", ""}},
         {},
         {"teste", "0", "SYS"},
         "Fehler: Konnte die *.KOB-Datei {RU}/X/KAT/SYS.KOB nicht öffnen!\n" + HINT,
         2},

        // The system's configuration folders: kob/ under each directory of
        // XDG_CONFIG_DIRS, after every other place.
        {"the system's configuration folders in their order",
         {{"sys2/kob/KOBDIR.CFG", "[KOBDIR]\n"}, {"sys3/kob/KOBDIR.CFG", "[KOBDIR]\n"}},
         {{"XDG_CONFIG_DIRS", "{R}/sys1:{R}/sys2:{R}/sys3"}},
         {},
         defaults_in("{R}/sys2/kob/"),
         0},
        {"the user's configuration folder before the system's",
         {{"xdg/kob/KOBDIR.CFG", "[KOBDIR]\n"}, {"sys/kob/KOBDIR.CFG", "[KOBDIR]\n"}},
         {{"XDG_CONFIG_HOME", "{R}/xdg"}, {"XDG_CONFIG_DIRS", "{R}/sys"}},
         {},
         defaults_in("{R}/xdg/kob/"),
         0},
        {"the program's folder before the system's",
         {{BINCFG, "[KOBDIR]\n"}, {"sys/kob/KOBDIR.CFG", "[KOBDIR]\n"}},
         {{"XDG_CONFIG_DIRS", "{R}/sys"}},
         {},
         defaults_in("{R}/bin/"),
         0},
        {"KOB.CFG before the system's configuration folder",
         {{"kob/KOB.CFG", ""}, {"sys/kob/KOBDIR.CFG", "[KOBDIR]\n"}},
         {{"KOB", "{R}/kob"}, {"XDG_CONFIG_DIRS", "{R}/sys"}},
         {},
         defaults_in("{R}/kob/", true, "KOB.CFG"),
         0},
        {"relative and empty entries of XDG_CONFIG_DIRS are skipped",
         {{"cwd/sys/kob/KOBDIR.CFG", "[KOBDIR]\n"}, {"sys2/kob/KOBDIR.CFG", "[KOBDIR]\n"}},
         {{"XDG_CONFIG_DIRS", "sys::{R}/sys2/:"}},
         {},
         defaults_in("{R}/sys2/kob/"),
         0},
        {"nothing in any of the system's folders",
         {{"sys1/KOBDIR.CFG", "[KOBDIR]\n"}},
         {{"XDG_CONFIG_DIRS", "{R}/sys1:{R}/sys2"}},
         {},
         "Fehler: Konnte Konfigurationsdatei nicht finden!\n" + HINT,
         2},
        {"an error in a system's folder names that folder",
         {{"sys/kob/KOBDIR.CFG", "[KOBDIR]\nfalsch\n"}},
         {{"XDG_CONFIG_DIRS", "{R}/sys"}},
         {},
         cfg_error("{RU}/SYS/KOB/KOBDIR.CFG", 2, "Ungültige Syntax"),
         2},
        {"a system's KOBDIR.CFG needs its header",
         {{"sys/kob/KOBDIR.CFG", "KD_FASTMODUS=2\n"}},
         {{"XDG_CONFIG_DIRS", "{R}/sys"}},
         {},
         "Fehler: Es fehlt die KOBDIR-Kennung [KOBDIR] !\n" + HINT,
         2},

        // Section headers.
        {"KOBDIR.CFG without a header",
         {{BINCFG, "KD_FASTMODUS=2\nohne Gleichheitszeichen\n[ANDERES]\nx\n"}},
         {},
         {},
         "Fehler: Es fehlt die KOBDIR-Kennung [KOBDIR] !\n" + HINT,
         2},
        {"a header in lower case, a key in lower case with blanks",
         {{BINCFG, "[kobdir]\nkd_fastmodus = 2\n"}},
         {},
         {},
         settings(2, 1, '\\', '_', "", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"a header with trailing blanks",
         {{BINCFG, "[KOBDIR]   \nKD_FASTMODUS=2\n"}},
         {},
         {},
         settings(2, 1, '\\', '_', "", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"a header with leading blanks inside the section",
         {{BINCFG, "[KOBDIR]\n  [ANDERES]\nKD_FASTMODUS=2\n"}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 2, "Ungültige Syntax"),
         2},
        {"a header with leading blanks opens no section",
         {{BINCFG, "  [KOBDIR]\nKD_FASTMODUS=2\n"}},
         {},
         {},
         "Fehler: Es fehlt die KOBDIR-Kennung [KOBDIR] !\n" + HINT,
         2},
        {"a header without its closing bracket names the section KOBDI",
         {{BINCFG, "[KOBDIR\nKD_FASTMODUS=2\n"}},
         {},
         {},
         "Fehler: Es fehlt die KOBDIR-Kennung [KOBDIR] !\n" + HINT,
         2},
        {"KOB.CFG with [KOBDIR without bracket: accepted, nothing in it read",
         {{"kob/KOB.CFG", "[KOBDIR\nohne Gleichheitszeichen\nKD_FASTMODUS=2\n"}},
         {{"KOB", "{R}/kob"}},
         {},
         defaults_in("{R}/kob/", true, "KOB.CFG"),
         0},
        {"lines of other sections are not looked at, the section can come back",
         {{BINCFG, "vorher\n[KOBDIR]\nKD_FASTMODUS=2\n[ANDERES]\nunsinn\nKD_FOO=1\n[KOBDIR]\n"
                   "KD_GRUPPENSPRUNG=0\n"}},
         {},
         {},
         settings(2, 0, '\\', '_', "", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"comments after leading blanks",
         {{BINCFG, "[KOBDIR]\n; Kommentar\n   ;ohne Gleichheitszeichen\n  * Stern\n"
                   "*KD_FASTMODUS=2\nKD_FASTMODUS=0\n"}},
         {},
         {},
         settings(0, 1, '\\', '_', "", "{R}/bin/", false, "KOBDIR.CFG"),
         0},

        // Errors and their line numbers (empty lines and other sections count).
        {"a line without an equals sign",
         {{BINCFG, "\r\n[X]\r\nfoo\r\n[KOBDIR]\r\n\r\n   \r\nKD_FASTMODUS\r\nKD_FOO=1\r\n"}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 7, "Ungültige Syntax"),
         2},
        // Line numbers past what 16 bits hold: the header, comment lines,
        // then the faulty line.
        {"an error at line 32768",
         {{BINCFG, long_config(32768)}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 32768, "Ungültige Syntax"),
         2},
        {"an error at line 40002",
         {{BINCFG, long_config(40002)}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 40002, "Ungültige Syntax"),
         2},
        {"an error at line 70002",
         {{BINCFG, long_config(70002)}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 70002, "Ungültige Syntax"),
         2},
        {"an error at line 131073",
         {{BINCFG, long_config(131073)}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 131073, "Ungültige Syntax"),
         2},
        {"an unknown key",
         {{BINCFG, "[KOBDIR]\nKD_FASTMODUS=2\nKD_FASTMODE=1\n"}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 3, "Unbekanntes KOBDIR-Konfigurationsparameter!"),
         2},
        {"KD_FASTMODUS above 2",
         {{BINCFG, "[KOBDIR]\n; Kommentar\nKD_FASTMODUS=3\n"}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 3, "Fastmodus erlaubt nur Wert zwischen 0 und 2!"),
         2},
        {"KD_FASTMODUS below 0",
         {{BINCFG, "[KOBDIR]\nKD_FASTMODUS=-1\n"}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 2, "Fastmodus erlaubt nur Wert zwischen 0 und 2!"),
         2},
        {"KD_GRUPPENSPRUNG above 1",
         {{BINCFG, "[KOBDIR]\nKD_GRUPPENSPRUNG=2\n"}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 2, "Gruppensprung erlaubt nur Wert zwischen 0 und 1!"),
         2},
        {"KD_GRUPPENSPRUNG as $hex below 0",
         {{BINCFG, "[KOBDIR]\nKD_GRUPPENSPRUNG=$FFFF\n"}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 2, "Gruppensprung erlaubt nur Wert zwischen 0 und 1!"),
         2},
        {"an error in KOB.CFG names KOB's folder in capitals",
         {{"kob/KOB.CFG", "[KOBDIR]\nKD_KOBVERZ=/anderswo/\nKD_X=1\n"}},
         {{"KOB", "{R}/kob"}},
         {},
         cfg_error("{RU}/KOB/KOB.CFG", 3, "Unbekanntes KOBDIR-Konfigurationsparameter!"),
         2},
        {"the first error ends the run",
         {{BINCFG, "[KOBDIR]\nKD_FASTMODUS=7\nKD_GRUPPENSPRUNG=7\n"}},
         {},
         {},
         cfg_error("{RU}/BIN/KOBDIR.CFG", 2, "Fastmodus erlaubt nur Wert zwischen 0 und 2!"),
         2},

        // Values.
        {"KD_FASTMODUS=schnell gives 0",
         {{BINCFG, "[KOBDIR]\nKD_FASTMODUS=schnell\n"}},
         {},
         {},
         settings(0, 1, '\\', '_', "", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"a key twice: the second counts",
         {{BINCFG, "[KOBDIR]\nKD_GRUPPENSPRUNG=0\nKD_GRUPPENSPRUNG=1\nKD_FASTMODUS=0\n"
                   "KD_FASTMODUS=2\n"}},
         {},
         {},
         settings(2, 1, '\\', '_', "", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"KD_KOBVERZ taken in capitals, nothing appended",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ=c:\\katalog\\\n"}},
         {},
         {},
         defaults_in("C:\\KATALOG\\"),
         0},
        {"KD_KOBVERZ without a final separator stays so",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ=  d:\\kob  \n"}},
         {},
         {},
         defaults_in("D:\\KOB"),
         0},
        {"KD_KOBVERZ empty",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ=\n"}},
         {},
         {},
         "Fehler: Sie haben vergessen, KD_KOBVERZ einzurichten!\n" + HINT,
         2},
        {"KD_KOBVERZ empty in KOB.CFG",
         {{"kob/KOB.CFG", "[KOBDIR]\nKD_KOBVERZ=   \n"}},
         {{"KOB", "{R}/kob"}},
         {},
         "Fehler: Sie haben vergessen, KD_KOBVERZ einzurichten!\n" + HINT,
         2},
        {"KD_VORGABEOPTIONEN trimmed, in capitals, one blank after",
         {{BINCFG, "[KOBDIR]\nKD_VORGABEOPTIONEN=  /p /k  \n"}},
         {},
         {},
         settings(1, 1, '\\', '_', "/P /K ", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"a value with further equals signs",
         {{BINCFG, "[KOBDIR]\nKD_VORGABEOPTIONEN = /a=b=c\n"}},
         {},
         {},
         settings(1, 1, '\\', '_', "/A=B=C ", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"separator and blank substitute: the first character, in capitals",
         {{BINCFG, "[KOBDIR]\nKD_TRENNZEICHEN=/\nKD_ERSATZZEICHEN=x#\n"}},
         {},
         {},
         settings(1, 1, '/', 'X', "", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"an empty separator or blank substitute keeps the character before",
         {{BINCFG, "[KOBDIR]\nKD_TRENNZEICHEN=/\nKD_TRENNZEICHEN=\nKD_ERSATZZEICHEN=   \n"}},
         {},
         {},
         settings(1, 1, '/', '_', "", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"umlauts in a value are upper-cased too",
         {{BINCFG, "[KOBDIR]\nKD_VORGABEOPTIONEN=/s\x84\x94\x81\n"}},
         {},
         {},
         settings(1, 1, '\\', '_', "/S\xC3\x84\xC3\x96\xC3\x9C ", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"a line longer than 255 characters is cut",
         {{BINCFG, "[KOBDIR]\nKD_VORGABEOPTIONEN=" + std::string(300, 'a') + "\n"}},
         {},
         {},
         settings(1, 1, '\\', '_', std::string(236, 'A') + " ", "{R}/bin/", false, "KOBDIR.CFG"),
         0},
        {"the file ends at Ctrl+Z",
         {{BINCFG, "[KOBDIR]\nKD_FASTMODUS=2\n\x1A"
                   "ohne Gleichheitszeichen\n"}},
         {},
         {},
         settings(2, 1, '\\', '_', "", "{R}/bin/", false, "KOBDIR.CFG"),
         0},

        // The test that a catalogue file is there.
        {"KD_KOBVERZ in lower case is found again in capitals",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ={R}/katalog/\n"},
          {"katalog/SYS.KOB", ""},
          {"katalog/files.kob", ""},
          {"katalog/GROUPS.KOB", ""},
          {"katalog/Disks.Kob", ""}},
         {},
         {"teste", "0", "SYS", "FILES", "GROUPS", "DISKS"},
         "OK\n",
         0},
        {"without KD_KOBVERZ the catalogue is in the program's folder",
         {{BINCFG, "[KOBDIR]\n"}, {"bin/SYS.KO3", ""}, {"bin/GROUPS.KO3", ""}},
         {},
         {"teste", "3", "SYS", "GROUPS"},
         "OK\n",
         0},
        {"a missing SYS file of partition 0",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ={R}/katalog/\n"}, {"katalog/FILES.KOB", ""}},
         {},
         {"teste", "0", "SYS", "FILES"},
         "Fehler: Konnte die *.KOB-Datei {RU}/KATALOG/SYS.KOB nicht öffnen!\n" + HINT,
         2},
        {"a missing SYS file of partition 5",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ={R}/katalog/\n"}, {"katalog/SYS.KOB", ""}},
         {},
         {"teste", "5", "SYS"},
         "Fehler: Konnte die *.KO5-Datei {RU}/KATALOG/SYS.KO5 nicht öffnen!\n"
         "Eine kleiner Tip: Gibt es Partition 5?\n" +
             HINT,
         2},
        {"the files are tested in the order given",
         {{BINCFG, "[KOBDIR]\nKD_KOBVERZ={R}/katalog/\n"}, {"katalog/SYS.KO9", ""}},
         {},
         {"teste", "9", "SYS", "FILES", "GROUPS"},
         "Fehler: Konnte die *.KO9-Datei {RU}/KATALOG/FILES.KO9 nicht öffnen!\n"
         "Eine kleiner Tip: Gibt es Partition 9?\n" +
             HINT,
         2},
    };
}

// Carries the parameter and nothing else. Each case builds its folders in the test body, so no
// state passes from one case to the next.
class KobdCfg : public ::testing::TestWithParam<CfgCase> {};

// Lays out the case's folder tree, runs the copied probe once in it and compares output, exit code
// and standard error. The checks do not stop at the first failure, so a wrong exit code is shown
// together with the output that explains it.
TEST_P(KobdCfg, Run) {
    const CfgCase& c = GetParam();
    e2e::TempDir tmp;
    // Symbolic links are resolved, because the expected texts hold the path of the program's own
    // folder. A temporary folder reached through a link could otherwise be spelt differently in
    // the program's report.
    const std::string root = std::filesystem::canonical(tmp.path).string();
    // Has to exist before the probe is copied, since copy_file creates no folders.
    std::filesystem::create_directories(root + "/bin");
    // Stays empty unless the case puts a .config/kob/KOBDIR.CFG into it, so the configuration of
    // whoever runs the tests is not found.
    std::filesystem::create_directories(root + "/home");
    // The working directory is kept apart from the program's folder. A file below cwd/ can then
    // show that a relative entry, or a KOB made of blanks, does not lead to the current directory.
    std::filesystem::create_directories(root + "/cwd");
    // A copy is run and not the built probe itself, whose folder would be shared by all cases and
    // would be the wrong place for their KOBDIR.CFG.
    std::filesystem::copy_file(KOB_CFGPROBE, root + "/bin/cfgprobe");
    // Contents are expanded as well as environment values, because a configuration may name its
    // catalogue folder absolutely, as in KD_KOBVERZ={R}/x/kat/.
    for (const auto& [path, bytes] : c.files) {
        e2e::write_file(root + "/" + path, expand(bytes, root));
    }
    // The first value of a name wins, so these two cannot be overridden by a case. A case that
    // needs another user folder sets XDG_CONFIG_HOME instead.
    e2e::Env env = {{"KOBTEXT", "dos"}, {"HOME", root + "/home"}};
    for (const auto& [name, value] : c.env) {
        // The pairs keep the case's order. KOB_DRIVE_C, for instance, gets the real folder that
        // stands behind the drive letter in KOB=C:.
        env.emplace_back(name, expand(value, root));
    }
    // Behind the case's own value, which comes first and wins: no system
    // folder of the machine takes part.
    env.emplace_back("XDG_CONFIG_DIRS", root + "/nosys");
    // Runs the copy by its full path while the working directory is cwd/, so the program's folder
    // and the current directory differ.
    const e2e::Result r = e2e::run(root + "/bin/cfgprobe", c.args, env, root + "/cwd");
    // The marks are replaced first and the conversion to the DOS form comes last, so the inserted
    // paths go through the same conversion as the text around them.
    EXPECT_EQ(r.out, e2e::dos(expand(c.expected, root)));
    EXPECT_EQ(r.code, c.code);
    // In the DOS form nothing may reach standard error, not even for the cases that end with code
    // 2.
    EXPECT_EQ(r.err, "");
}

// The names in the test listing are made from the what texts. GoogleTest takes letters, digits and
// underscores there and refuses duplicates, so two what texts must differ in more than their
// punctuation.
INSTANTIATE_TEST_SUITE_P(Lib, KobdCfg, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<CfgCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p) {
                                 // Turns "KD_KOBVERZ empty in KOB.CFG" into
                                 // "KD_KOBVERZ_empty_in_KOB_CFG". The cast is needed because
                                 // isalnum is undefined for negative values, which a plain char
                                 // above 127 may have.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// In unix mode a missing configuration names every place searched, in
// order, on standard error, after the message and its hint line.
struct NotFoundCase {
    const char* what;
    e2e::Env env; // added to KOBTEXT, HOME and XDG_CONFIG_DIRS
    // Full file names with {R} marks, in the order of the search. The order is part of the check,
    // because the list is joined into one text and compared as a whole.
    std::vector<std::string> places;
};

void PrintTo(const NotFoundCase& c, std::ostream* os) {
    *os << c.what;
}

class KobdCfgNotFound : public ::testing::TestWithParam<NotFoundCase> {};

// Puts no configuration anywhere and runs the same probe twice, first in the unix form and then in
// the DOS form, to compare where the message goes and how much it says.
TEST_P(KobdCfgNotFound, ListsThePlacesSearched) {
    const NotFoundCase& c = GetParam();
    e2e::TempDir tmp;
    const std::string root = std::filesystem::canonical(tmp.path).string();
    // Of the folders named in the environment none is created, neither home nor xdg nor sys1. A
    // place therefore has to be listed even if its folder does not exist.
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::copy_file(KOB_CFGPROBE, root + "/bin/cfgprobe");
    // KOBTEXT is left out on purpose: without it the program uses the unix form, and the list of
    // places appears.
    e2e::Env env = {{"HOME", root + "/home"}};
    for (const auto& [name, value] : c.env) {
        env.emplace_back(name, expand(value, root));
    }
    // Two entries, so that the list has to show one line for each of them, with kob/KOBDIR.CFG
    // appended, and in the order given.
    env.emplace_back("XDG_CONFIG_DIRS", root + "/sys1:" + root + "/sys2");
    std::string expected = "Fehler: Konnte Konfigurationsdatei nicht finden!\n" + HINT +
                           "Gesucht in dieser Reihenfolge:\n";
    for (const std::string& place : c.places) {
        // Each place stands on its own line behind two blanks, spelt as in the environment and not
        // in capitals.
        expected += "  " + expand(place, root) + "\n";
    }
    const e2e::Result r = e2e::run(root + "/bin/cfgprobe", {}, env, root);
    // Message, hint and list go to standard error as one text, and standard output stays empty for
    // whatever reads it.
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.code, 2);

    // The DOS form keeps the two lines of the DOS program, on standard output.
    env.emplace_back("KOBTEXT", "dos");
    const e2e::Result dos = e2e::run(root + "/bin/cfgprobe", {}, env, root);
    // The list of places is missing from this text, so the comparison also proves that the DOS
    // form does not print it.
    EXPECT_EQ(dos.out, e2e::dos("Fehler: Konnte Konfigurationsdatei nicht finden!\n" + HINT));
    EXPECT_EQ(dos.code, 2);
}

// KOB.CFG heads the list when KOB names a folder and is left out when KOB is unset or blank.
// XDG_CONFIG_HOME replaces the folder below HOME instead of adding to it, so one of the two
// appears and never both. The last case checks that the bytes of an umlaut in KOB reach standard
// error unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lib, KobdCfgNotFound,
    ::testing::Values(NotFoundCase{"KOB unset",
                                   {},
                                   {"{R}/bin/KOBDIR.CFG", "{R}/home/.config/kob/KOBDIR.CFG",
                                    "{R}/sys1/kob/KOBDIR.CFG", "{R}/sys2/kob/KOBDIR.CFG"}},
                      NotFoundCase{"KOB set and XDG_CONFIG_HOME set",
                                   {{"KOB", "{R}/kob"}, {"XDG_CONFIG_HOME", "{R}/xdg"}},
                                   {"{R}/kob/KOB.CFG", "{R}/bin/KOBDIR.CFG",
                                    "{R}/xdg/kob/KOBDIR.CFG", "{R}/sys1/kob/KOBDIR.CFG",
                                    "{R}/sys2/kob/KOBDIR.CFG"}},
                      NotFoundCase{"KOB of blanks only is not searched",
                                   {{"KOB", "   "}},
                                   {"{R}/bin/KOBDIR.CFG", "{R}/home/.config/kob/KOBDIR.CFG",
                                    "{R}/sys1/kob/KOBDIR.CFG", "{R}/sys2/kob/KOBDIR.CFG"}},
                      NotFoundCase{"a name in UTF-8 shows as written",
                                   {{"KOB", "{R}/Kataloge \xc3\xa4"}},
                                   {"{R}/Kataloge \xc3\xa4/KOB.CFG", "{R}/bin/KOBDIR.CFG",
                                    "{R}/home/.config/kob/KOBDIR.CFG", "{R}/sys1/kob/KOBDIR.CFG",
                                    "{R}/sys2/kob/KOBDIR.CFG"}}),
    [](const ::testing::TestParamInfo<NotFoundCase>& info) {
        return e2e::case_name(info.param.what);
    });

// A link past the end of FILES ends the program with error 100, reported
// with the file's name as it stands in the catalogue folder.
TEST(LibKobUnitFatal, ReadPastTheEndInTheProgram) {
    // The probe's read command takes the catalogue folder, with its final separator, and a record
    // number, and prints the name in that record of FILES.KOB. The folder comes as an argument, so
    // the built probe can be run where it is.
    e2e::TempDir tmp;
    // Three records of 141 bytes, 423 in all, with the numbers 0 to 2.
    std::string files(141 * 3, 'x');
    // Offset 2 of a record is the length byte of its name. At 141 * 2 + 2 = 284 it belongs to
    // record 2, whose name is thus the four characters "xxxx".
    files[141 * 2 + 2] = 4;
    e2e::write_file(tmp.file("kat/FILES.KOB"), files);
    const e2e::Env env = {{"KOBTEXT", "dos"}};
    // The last record still reads without an error, which shows that the failure below comes from
    // the end of the file and not from its contents.
    const e2e::Result ok = e2e::run(KOB_CFGPROBE, {"read", tmp.path + "/kat/", "2"}, env, tmp.path);
    EXPECT_EQ(ok.out, e2e::dos("xxxx\n"));
    EXPECT_EQ(ok.code, 0);

    // Record 3 would begin at byte 423, exactly the size of the file, so not a single byte of it
    // can be read.
    const e2e::Result r = e2e::run(KOB_CFGPROBE, {"read", tmp.path + "/kat/", "3"}, env, tmp.path);
    EXPECT_EQ(r.code, 100);
    EXPECT_EQ(r.out, e2e::dos("Laufzeitfehler 100: Lesefehler (FILES.KOB)\n"));

    // The folder itself does not exist here, which gives 3, the DOS number for a path not found.
    const e2e::Result missing =
        e2e::run(KOB_CFGPROBE, {"read", tmp.path + "/none/", "1"}, env, tmp.path);
    EXPECT_EQ(missing.code, 3);
    // This folder exists, but FILES.KOB lies one level deeper in kat/, which gives 2, the DOS
    // number for a file not found.
    const e2e::Result missing_file =
        e2e::run(KOB_CFGPROBE, {"read", tmp.path + "/", "1"}, env, tmp.path);
    EXPECT_EQ(missing_file.code, 2);
}

} // namespace
