// Settings and the command-line scan of the statistics program.
#include "kobstat/params.h"

#include "lib/screen.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace params {

void START() {
    MAXLINES = screen::last_row(console::screen_rows());
    LINES = 0;
    BYTESMODE = NORMAL;
    GRUPPENAN = PAGEWAIT = NOHEADER = SUMONLY = GRAPHIKAN = NOOUTPUT = false;
    ONLYASCII = HELPON = COLORON = DISKAUS = OVERRIDE = false;
    BALKENMODE = 0;
    PFROM = 0;
    PTO = 9;
    GROESSETEXT = cp437::from_utf8("Größe  ");
    PARERROR = false;
    PARERRORTEXT.clear();
}

namespace {

// One argument; returns whether it was recognised.
bool SCANONE(const std::string& PARTEST) {
    // The GNU spellings, as whole words only.
    if (PARTEST == "--help") {
        HELPON = true;
        PARERROR = true;
        return true;
    }
    if (PARTEST == "--version") {
        console::write_line("kobstat (" KOB_SUITE ") " KOB_SUITE_VERSION);
        process::halt(0);
    }
    bool VALIDPAR = false;
    if (PARTEST.empty() || (PARTEST[0] != '-' && PARTEST[0] != '/')) {
        return false;
    }
    const std::string PARPART = t_string::SUPCASE(PARTEST.substr(1));
    if (PARPART.size() == 1 && PARPART[0] >= '0' && PARPART[0] <= '9') {
        PFROM = PTO = static_cast<std::uint8_t>(PARPART[0] - '0');
        VALIDPAR = true;
    }
    if (PARPART == "GK") {
        BYTESMODE = KILOBYTES;
        VALIDPAR = true;
    }
    if (PARPART == "GM") {
        BYTESMODE = MEGABYTES;
        VALIDPAR = true;
    }
    if (PARPART == "D") {
        GRUPPENAN = true;
        VALIDPAR = true;
    }
    if (PARPART == "N") {
        NOHEADER = true;
        VALIDPAR = true;
    }
    if (PARPART == "S") {
        SUMONLY = true;
        VALIDPAR = true;
    }
    if (PARPART == "X") {
        OVERRIDE = true;
        VALIDPAR = true;
    }
    // Any other option beginning with G is a graphics option: /g, /g1, /g+,
    // /g1+, but also /gk1 or /gx.
    if (!VALIDPAR && !PARPART.empty() && PARPART[0] == 'G') {
        GRAPHIKAN = true;
        BALKENMODE = 0;
        DISKAUS = true;
        if (PARPART.find('1') != std::string::npos) {
            BALKENMODE = 1;
        }
        if (PARPART.find('+') != std::string::npos) {
            DISKAUS = false;
        }
        VALIDPAR = true;
    }
    if (PARPART == "P") {
        PAGEWAIT = true;
        VALIDPAR = true;
    }
    if (PARPART == "A") {
        ONLYASCII = true;
        VALIDPAR = true;
    }
    if (PARPART == "F") {
        COLORON = true;
        VALIDPAR = true;
    }
    if (PARPART == "?" || PARPART == "H") {
        HELPON = true;
        PARERROR = true;
    }
    return VALIDPAR;
}

} // namespace

void READPARAMS(const std::vector<std::string>& args) {
    for (std::size_t I = 0; I < args.size() && !PARERROR; ++I) {
        const std::string& PARTEST = args[I];
        if (!SCANONE(PARTEST)) {
            PARERROR = true;
            PARERRORTEXT =
                t_string::CAP(cp437::from_utf8("Warnung: Ungültiges Parameter ") + PARTEST);
        }
    }
    if (GRAPHIKAN) {
        GRUPPENAN = true;
    }
    if (ONLYASCII) {
        GROESSETEXT = "Groesse";
    }
}

} // namespace params
