// The seed corpus of the fuzz targets, made with the catalogue builder:
// random catalogues packed as the catalogue target reads them, catalogued
// names with name lists, configuration files and templates.
// Usage: fuzz_mkseeds OUTDIR (OUTDIR/<target>/ are filled).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/mkkob.h"

namespace {

namespace fs = std::filesystem;

// The folder is created first because an ofstream does not create one. An existing file of that
// name is replaced.
void save(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Low byte first, as the catalogue target puts its sizes together: 300 is 0x12C and becomes 2C 01
// 00 00.
std::string le32(std::size_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    }
    return out;
}

// The catalogue target's form: five sizes, a variant byte, the files.
std::string pack(const fs::path& catdir, char variant) {
    // The order must match NAMES in the catalogue target, which hands out the body by position
    // alone.
    const char* names[] = {"SYS.KOB", "GROUPS.KOB", "DISKS.KOB", "FILES.KOB", "PARTINFO.KOB"};
    std::string head, body;
    for (const char* n : names) {
        const std::string bytes = slurp(catdir / n);
        head += le32(bytes.size());
        body += bytes;
    }
    return head + variant + body;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_mkseeds OUTDIR\n");
        return 64;
    }
    const fs::path out(argv[1]);
    const fs::path work = out / "work";
    std::string error;

    // Catalogues: random ones of a few sizes.
    const std::int64_t sizes[] = {1, 3, 8, 20, 60};
    for (std::size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        mkkob::Catalogue cat;
        mkkob::random_catalogue(sizes[i], 100 + i, 1, cat);
        // Nothing from the previous size may remain in the work folder when the next catalogue is
        // packed.
        fs::remove_all(work);
        if (!mkkob::write_catalogue(cat, work.string(), 7 + i, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        save(out / "catalogue", "random-" + std::to_string(sizes[i]),
             pack(work, static_cast<char>(i * 37)));
        // The same names catalogued, and looked up, for the comparison mode.
        std::string names;
        std::string list;
        const auto& files = cat.parts[0].files;
        // The namelist target takes its count byte modulo 32, so 31 is the largest count that
        // arrives unchanged.
        const std::size_t n = std::min<std::size_t>(files.size(), 31);
        for (std::size_t k = 0; k < n; ++k) {
            names += files[k].NAME + "\n";
            // The entries k = 0, 3, 6 and so on get an X in front, so the list also asks for names
            // other than those copied from the catalogue.
            list += (k % 3 == 0 ? "X" + files[k].NAME : files[k].NAME) + "  Text\r\n";
        }
        // The first byte is i, 0 to 4, which picks the options with the damage bit clear; the
        // second is the number of names that follow.
        save(out / "namelist", "random-" + std::to_string(sizes[i]),
             std::string(1, static_cast<char>(i)) + static_cast<char>(n) + names + list);
        // The same with links of FILES bent: four patches of position and byte.
        std::string patches;
        for (int k = 0; k < 4; ++k) {
            // With n = 3, i = 0 and k = 1 this is 141 * 2 + 105 + 4 = 391, stored as the bytes 87
            // 01. The largest possible value, for n = 31, is 141 * 32 + 109 = 4621, so two bytes
            // are enough.
            const std::size_t at = 141 * (1 + (i + k) % (n + 1)) + 105 + k % 2 * 4; // PREV, NEXT
            patches += static_cast<char>(at & 0xFF);
            patches += static_cast<char>(at >> 8 & 0xFF);
            patches += static_cast<char>(1 + k + i);
        }
        // The top bit asks for the damage. It also shifts the choice of options, since the target
        // takes the whole byte modulo its nine passes: 0x80 is 128 and gives pass 2, not 0.
        save(out / "namelist", "damaged-" + std::to_string(sizes[i]),
             std::string(1, static_cast<char>(0x80 | i)) + static_cast<char>(n) + names + patches +
                 list);
    }
    fs::remove_all(work);

    // The two leading bytes choose pass 2 and announce five names. They stand in a literal of
    // their own because the A of "ABC" would otherwise be read as a further digit of \x05.
    save(out / "namelist", "letters",
         std::string("\x02\x05") + "ABC.TXT\nANN.DOC\nMOD.MOD\nZZZ.ZIP\n_X.BAT\n" +
             "ABC.TXT\r\nAOO.DOC\r\nann.doc  klein\r\nZ.Z\r\n_X.BAT\r\n1.TXT\r\nDIR\\ABC.TXT\r\n");

    save(out / "config", "plain", "[KOBDIR]\r\nKD_KOBVERZ=./\r\n");
    save(out / "config", "every-key",
         "; Kommentar\r\n[KOBDIR]\r\nKD_FASTMODUS=2\r\nKD_GRUPPENSPRUNG=1\r\nKD_TRENNZEICHEN=#\r\n"
         "KD_VORGABEOPTIONEN=/k /nf\r\nKD_ERSATZZEICHEN=-\r\nKD_KOBVERZ=./\r\n");
    save(out / "config", "other-section",
         "[ANDERS]\nX=1\n[KOBDIR]\nKD_KOBVERZ=.\\\nKD_FASTMODUS=0\n");

    // The leading zero byte ends the template; name, short name, version and description follow,
    // each closed by a zero, and the last byte selects partition 3. The zeros are added as single
    // characters because a string built from a literal stops at the first one.
    const std::string tail = std::string(1, '\0') + "Spiele und mehr" + '\0' + "MY DISK" + '\0' +
                             "1.7" + '\0' + "Disketten der Familie" + '\0' + '\3';
    save(out / "template", "header",
         "@ECHO OFF\r\nREM Stand: $ADV$ / $alv$, Partition $p$\r\nREM $pb$|$PB$|$Pb$\r\n" + tail);
    save(out / "template", "main",
         "KOBDIR $k$\\\\*.* > $K$.TXT\r\nREM $g$ $G$ $P$\r\n$g$$g$$k$$k$\r\n" + tail);
    // The reader should give the lines A, B, C, D and an empty one. The E lies behind the Ctrl+Z
    // and must not appear; its literal is separate because E is a hex digit and would join \x1a.
    save(out / "template", "line-ends",
         "A\rB\nC\r\nD\n\r\n\x1a"
         "E\r\n" +
             tail);
    return 0;
}
