#pragma once
// mkkob, the catalogue builder: a catalogue as a plain model (what the
// description says), the reader of the description language, the random
// catalogue of the benchmarks, the writer of the catalogue files and the
// checker that reads a catalogue back through the access unit.
//
// All texts of the model are CP437 bytes, already cut to nothing: the reader
// refuses a text longer than its field.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mkkob {

struct Group {
    std::string KURZNAME;
    std::string NAME;
};

struct Disk {
    std::string ID;
    std::int16_t LAUFWERK = 1;
    std::string ABLAGE;
    std::int32_t group = 0; // index into Partition::groups
};

struct File {
    std::string NAME;
    std::string KOMMENTAR;
    std::int32_t GROESSE = 0;
    std::int16_t TAG = 0, MONAT = 0, JAHR = 0;
    std::int32_t disk = 0; // index into Partition::disks
};

struct Partition {
    bool has_files = false;  // at least one group line: the four files are written
    std::string description; // BEZEICHNUNG in PARTINFO.KOB
    bool described = false;
    std::vector<Group> groups;
    std::vector<Disk> disks;
    std::vector<File> files;
};

struct Catalogue {
    Partition parts[10];
    bool partinfo = true;      // write PARTINFO.KOB
    int partinfo_records = 10; // records in PARTINFO.KOB
};

// Capacities of the text fields.
constexpr std::size_t CAP_GROUP_NAME = 40, CAP_KURZNAME = 8, CAP_ID = 20, CAP_ABLAGE = 10,
                      CAP_FILE_NAME = 12, CAP_KOMMENTAR = 79, CAP_BEZEICHNUNG = 60;

// Reads a description (tools/mkkob-format.md) into cat. On the first error it
// returns false with error set to "FILE:LINE: message".
bool parse_description(std::string_view text, const std::string& file_name, Catalogue& cat,
                       std::string& error);

// Decodes one field of a description line: escapes, UTF-8 to CP437. Returns
// false with error set when the field holds a bad escape or a character
// without a CP437 form.
bool decode_field(std::string_view raw, std::string& out, std::string& error);

// Writes a field so that decode_field gives back the same bytes.
std::string encode_field(std::string_view dos_text);

// A random but realistic catalogue: files on disks in groups, spread over the
// first `partitions` partitions. The same seed gives the same catalogue.
void random_catalogue(std::int64_t files, std::uint64_t seed, int partitions, Catalogue& cat);

// Writes the catalogue files into outdir (created when missing). Unused text
// bytes and other padding are filled from the seed. Returns false with error
// set on a write failure.
bool write_catalogue(const Catalogue& cat, const std::string& outdir, std::uint64_t seed,
                     std::string& error);

// Reads the catalogue in dir back through the access unit, appends it in the
// description language to listing (all partitions, or only `partition` when it
// is 0..9) and every inconsistency to problems. `listing` may be null.
void check_catalogue(const std::string& dir, int partition, std::string* listing,
                     std::vector<std::string>& problems);

// The seeded number source of the builder (splitmix64): the same on every
// platform, unlike the standard distributions.
struct Rng {
    std::uint64_t state;
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0)
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    // a byte 1..255: garbage that is never zero
    unsigned char garbage() { return static_cast<unsigned char>(1 + next() % 255); }
};

} // namespace mkkob
