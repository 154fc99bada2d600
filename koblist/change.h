#pragma once
// Placeholders of the batch generator's templates: header and footer lines
// get the versions and the partition, main-block lines the current group.
// Every placeholder also has a shell-quoted form, "$q" in front of the rest of
// its text ($qg$, $qADV$, ...), which writes the same value as one sh word in
// single quotes, so that no catalogue text can become a command of the script.
#include <string>

#include "lib/kobformat.h"

namespace change {

// Replaces every occurrence of PLATZHALTER in LINE from left to right; after
// each replacement the search goes on behind the inserted value. With ANYCASE
// the placeholder (given in capitals) is found in the SUPCASE form of the line.
std::string CHANGE(const std::string& line, const std::string& platzhalter, const std::string& wert,
                   bool anycase);

// TEXT followed by blanks up to ANZAHL characters.
std::string PAD(const std::string& text, int anzahl);

// TEXT as one sh word: in single quotes, each ' in it written '\''.
std::string SHWORD(const std::string& text);

// Header and footer: $ADV$, $ALV$, $P$ (any case), $pb$, $PB$ (exact), in this
// order, from koblist::KOBDIRVERSION, koblist::VERSION, the access unit's
// partition and its PARTINFO description.
//
// The quoted forms are found first, left to right in the line as read; their
// words are never searched again, and the placeholders above are replaced in
// the text between them. A line that holds a quoted form is not cut to 255
// characters, since a cut would break the quoting.
std::string CHANGEKOPFFUSS(const std::string& line);

// The main-block values of one group, built once per group.
struct HAUPTWERTE {
    std::string NAME;      // $g$
    std::string NAME40;    // $G$
    std::string KURZNAME;  // $k$: blanks replaced by SPACECHAR
    std::string KURZNAME8; // $K$
    std::string PARTITION; // $P$
};
HAUPTWERTE MAKEHAUPTWERTE(const KOBGROUPS_TYP& group);

// Main block: $g$, $G$, $k$, $K$ (exact), $P$ (any case), in this order.
std::string CHANGEHAUPT(const std::string& line, const HAUPTWERTE& werte);

} // namespace change
