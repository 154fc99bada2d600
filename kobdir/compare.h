#pragma once
// The comparison mode: are the names of a text file, or the files of a
// directory, in the catalogue?
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace compare {

struct ENTRYREC_TYP {
    std::string NAME;        // "NAME.EXT", at most 12 characters
    std::int32_t SIZE = -1;  // -1 for an entry from a text file
    std::uint32_t TIME = 0xFFFFFFFFu;
};

inline ENTRYREC_TYP ENTRYREC;
inline std::string ENTRYTEXT;
inline std::string TEMPDIR;
inline std::uint8_t SIGNALINDEX = 1;

// The comparison-mode steps of the main flow: title lines, the passes, the
// temporary file for /!, exit code 0. Never returns.
[[noreturn]] void COMPARISONMODE();
void CHECKPASS(bool listmissing, bool collectmissing);
bool FINDENTRY(const ENTRYREC_TYP& entry);
std::string STRIPDASHES(const std::string& text);
std::string NAMESTEM(const std::string& text);
void SHOWENTRYLINE();
void WRITEENTRYLINE(files::TextOut& f);

} // namespace compare
