#pragma once
// The configuration: finding KOB.CFG (through KOB) or KOBDIR.CFG (next to the
// program, else in $XDG_CONFIG_HOME/kob/, else in kob/ under each directory
// of $XDG_CONFIG_DIRS), reading its [KOBDIR] section, and
// the test that a catalogue file is there.
#include <cstdint>
#include <string>

namespace kobd_cfg {

inline std::int16_t FASTMODE = 1;
inline std::int16_t FASTGROUPJUMP = 1;
inline char TRENNCHAR = '\\';
inline char SPACECHAR = '_';
inline std::string VORGABEOPTIONEN;
inline std::string RKOBDIR;
inline bool KOBCFGDA = false;
inline std::string CFGNAME;
inline std::string CFGPRG;
inline std::int64_t CFGLINENO = 0;
// Directory in which the file in use was found, for the error messages.
inline std::string CFGDIR;
// A [KOBDIR] header has been read.
inline bool KOBDIRKENNUNG = false;

// Module start: the start values above. Every program calls it first.
void START();

std::string GETLOADPATH();
void CFGREAD();
[[noreturn]] void KOBCFGERROR(const std::string& cfgtext);
void TESTE_OB_DA(const std::string& testname);
[[noreturn]] void TEST_FEHLER(const std::string& testname);

// The line that points to the documentation after several messages.
std::string HINWEIS();

} // namespace kobd_cfg
