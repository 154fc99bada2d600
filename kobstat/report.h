#pragma once
// The report: banner, help and error pages, the choice of partitions, the
// walks over groups, files and disks, all totals and maxima, and every line.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/kobformat.h"

namespace report {

inline const std::string VERSION = "0.2";

// Working state of the run.
inline std::uint8_t P = 0;       // the partition being evaluated
inline std::uint8_t RUN = 0;     // pass number: graphics mode gathers maxima first
inline bool EINEAUSGABE = false; // a partition block has been printed

// Counters, 64-bit so that large collections keep their true sums.
inline std::int64_t GRUPPENDISKSGESAMT = 0, GRUPPENANZAHLGESAMT = 0, GRUPPENGROESSEGESAMT = 0;
inline std::int64_t PARTGRUPPENGESAMT = 0, PARTDISKSGESAMT = 0, PARTANZAHLGESAMT = 0,
                    PARTGROESSEGESAMT = 0;
inline std::int64_t GRUPPENGESAMT = 0, DISKSGESAMT = 0, ANZAHLGESAMT = 0, GROESSEGESAMT = 0;
inline std::int64_t MAXGRUPPENDISKSGESAMT = 0, MAXGRUPPENANZAHLGESAMT = 0,
                    MAXGRUPPENGROESSEGESAMT = 0;

// The group being counted; its files and disks are counted in place.
inline KOBGROUPS_TYP GROUPSREC;

// The whole program after the console has started; ends through
// process::halt.
[[noreturn]] void MAIN(const std::vector<std::string>& args);

// Whether partition p is evaluated: present, and not marked as taken
// ("***" ... "BELEGT") unless /x.
bool EVALUATED(int p);

// The lines of the report, before colour translation.
std::string SEPARATORLINE();
std::string GRANDSEPARATORLINE();
std::string PARTITIONLINE();
std::string GROUPLINE();
std::string DISKSBARLINE();
std::string FILESBARLINE();
std::string SIZEBARLINE();
// The four total lines for groups, disks, files and bytes.
std::vector<std::string> TOTALLINES(std::int64_t groups, std::int64_t disks, std::int64_t files,
                                    std::int64_t bytes);

} // namespace report
