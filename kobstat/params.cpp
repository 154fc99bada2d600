// Settings and the command-line scan of the statistics program.
#include "kobstat/params.h"

#include "kobstat/report.h"

#include "lib/screen.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace params {

// Turns the command line into the settings shared by the statistics program. START puts every
// setting at its default and has to run before READPARAMS, because the scan changes only what an
// argument names. READPARAMS hands the arguments one by one to SCANONE, then derives the settings
// that depend on others.
void START() {
    MAXLINES = screen::last_row(console::screen_rows());
    LINES = 0;
    BYTESMODE = NORMAL;
    GRUPPENAN = PAGEWAIT = NOHEADER = SUMONLY = GRAPHIKAN = NOOUTPUT = false;
    ONLYASCII = HELPON = GNUHELP = COLORON = DISKAUS = OVERRIDE = false;
    BALKENMODE = 0;
    PFROM = 0;
    PTO = 9;
    GROESSETEXT = cp437::from_utf8("Größe  ");
    PARERROR = false;
    PARERRORTEXT.clear();
}

namespace {

// One argument; returns whether it was recognised.
bool SCANONE(const std::string& partest) {
    // The GNU spellings, as whole words only.
    if (partest == "--help") {
        // PARERROR also serves to stop the scan, so help sets it too; returning true keeps
        // PARERRORTEXT empty.
        HELPON = true;
        GNUHELP = true;
        PARERROR = true;
        return true;
    }
    if (partest == "--version") {
        console::write_line("kobstat " + report::VERSION +
                            " (" KOB_SUITE " " KOB_SUITE_VERSION ")");
        process::halt(0);
    }
    bool validpar = false;
    if (partest.empty() || (partest[0] != '-' && partest[0] != '/')) {
        return false;
    }
    // Without its mark and in capitals, so -gk and /GK both give GK. A lone / leaves an empty
    // string, hence the length checks before parpart[0] below.
    const std::string parpart = t_string::SUPCASE(partest.substr(1));
    if (parpart.size() == 1 && parpart[0] >= '0' && parpart[0] <= '9') {
        // One digit narrows the range to a single partition: /3 gives 3 to 3 instead of 0 to 9,
        // while /12 matches nothing.
        PFROM = PTO = static_cast<std::uint8_t>(parpart[0] - '0');
        validpar = true;
    }
    if (parpart == "GK") {
        BYTESMODE = KILOBYTES;
        validpar = true;
    }
    if (parpart == "GM") {
        BYTESMODE = MEGABYTES;
        validpar = true;
    }
    if (parpart == "D") {
        GRUPPENAN = true;
        validpar = true;
    }
    if (parpart == "N") {
        NOHEADER = true;
        validpar = true;
    }
    if (parpart == "S") {
        SUMONLY = true;
        validpar = true;
    }
    if (parpart == "X") {
        OVERRIDE = true;
        validpar = true;
    }
    // Any other option beginning with G is a graphics option: /g, /g1, /g+,
    // /g1+, but also /gk1 or /gx.
    if (!validpar && !parpart.empty() && parpart[0] == 'G') {
        // Set afresh each time, so the last graphics option wins: /g1 followed by /g+ leaves
        // BALKENMODE 0 and DISKAUS false.
        GRAPHIKAN = true;
        BALKENMODE = 0;
        DISKAUS = true;
        if (parpart.find('1') != std::string::npos) {
            BALKENMODE = 1;
        }
        if (parpart.find('+') != std::string::npos) {
            DISKAUS = false;
        }
        validpar = true;
    }
    if (parpart == "P") {
        PAGEWAIT = true;
        validpar = true;
    }
    if (parpart == "A") {
        ONLYASCII = true;
        validpar = true;
    }
    if (parpart == "F") {
        COLORON = true;
        validpar = true;
    }
    if (parpart == "?" || parpart == "H") {
        HELPON = true;
        PARERROR = true;
    }
    return validpar;
}

} // namespace

void READPARAMS(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size() && !PARERROR; ++i) {
        const std::string& partest = args[i];
        if (!SCANONE(partest)) {
            PARERROR = true;
            PARERRORTEXT =
                t_string::CAP(cp437::from_utf8("Warnung: Ungültiges Parameter ") + partest);
        }
    }
    // Done after the loop, so the order of the options does not matter.
    if (GRAPHIKAN) {
        GRUPPENAN = true;
    }
    if (ONLYASCII) {
        // Seven characters, like the padded CP437 default, so the width stays the same.
        GROESSETEXT = "Groesse";
    }
}

} // namespace params
