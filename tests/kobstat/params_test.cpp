// The command-line scan of kobstat: the order of its tests, the stop at the
// first invalid argument, the graphics options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kobstat/params.h"
#include "platform/cp437.h"

namespace {

struct Settings {
    int pfrom = 0, pto = 9, bytesmode = 0;
    bool gruppenan = false, noheader = false, sumonly = false, override_ = false;
    bool graphikan = false;
    int balkenmode = 0;
    bool diskaus = false, pagewait = false, onlyascii = false, coloron = false;
    bool helpon = false, parerror = false;
    std::string errortext; // UTF-8
    std::string groessetext = "Größe  ";
};

struct ScanCase {
    std::vector<std::string> args;
    Settings want;
};

Settings with(void (*set)(Settings&)) {
    Settings s;
    set(s);
    return s;
}

TEST(ReadParams, TableOfArguments) {
    const std::vector<ScanCase> cases = {
        {{}, Settings{}},
        {{"/3"}, with([](Settings& s) { s.pfrom = s.pto = 3; })},
        {{"-0"}, with([](Settings& s) { s.pfrom = s.pto = 0; })},
        {{"/3", "/7"}, with([](Settings& s) { s.pfrom = s.pto = 7; })},
        {{"/gk"}, with([](Settings& s) { s.bytesmode = 1; })},
        {{"-GM"}, with([](Settings& s) { s.bytesmode = 2; })},
        {{"/d"}, with([](Settings& s) { s.gruppenan = true; })},
        {{"/n"}, with([](Settings& s) { s.noheader = true; })},
        {{"/s"}, with([](Settings& s) { s.sumonly = true; })},
        {{"/x"}, with([](Settings& s) { s.override_ = true; })},
        {{"/p"}, with([](Settings& s) { s.pagewait = true; })},
        {{"/f"}, with([](Settings& s) { s.coloron = true; })},
        {{"/a"}, with([](Settings& s) {
             s.onlyascii = true;
             s.groessetext = "Groesse";
         })},
        {{"/g"}, with([](Settings& s) { s.graphikan = s.gruppenan = s.diskaus = true; })},
        {{"/g1"}, with([](Settings& s) {
             s.graphikan = s.gruppenan = s.diskaus = true;
             s.balkenmode = 1;
         })},
        {{"/g+"}, with([](Settings& s) { s.graphikan = s.gruppenan = true; })},
        {{"/G1+"}, with([](Settings& s) {
             s.graphikan = s.gruppenan = true;
             s.balkenmode = 1;
         })},
        {{"/g+1"}, with([](Settings& s) {
             s.graphikan = s.gruppenan = true;
             s.balkenmode = 1;
         })},
        {{"/gk1"}, with([](Settings& s) {
             s.graphikan = s.gruppenan = s.diskaus = true;
             s.balkenmode = 1;
         })},
        {{"/gx"}, with([](Settings& s) { s.graphikan = s.gruppenan = s.diskaus = true; })},
        {{"/g1+", "/g"}, with([](Settings& s) { s.graphikan = s.gruppenan = s.diskaus = true; })},
        {{"/gk", "/g1"}, with([](Settings& s) {
             s.bytesmode = 1;
             s.graphikan = s.gruppenan = s.diskaus = true;
             s.balkenmode = 1;
         })},
        {{"/?"}, with([](Settings& s) {
             s.helpon = s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /?";
         })},
        {{"-h", "/s"}, with([](Settings& s) {
             s.helpon = s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter -h";
         })},
        {{"/q"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /q";
         })},
        {{"wort"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter wort";
         })},
        {{"/10"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /10";
         })},
        {{"/"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /";
         })},
        {{""}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter ";
         })},
        {{"/d", "/q", "/s", "/?"}, with([](Settings& s) {
             s.gruppenan = true;
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /q";
         })},
        {{"/dd"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /dd";
         })},
    };
    for (const ScanCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += "[" + a + "]";
        }
        params::START();
        params::READPARAMS(c.args);
        const Settings& w = c.want;
        EXPECT_EQ(params::PFROM, w.pfrom) << shown;
        EXPECT_EQ(params::PTO, w.pto) << shown;
        EXPECT_EQ(params::BYTESMODE, w.bytesmode) << shown;
        EXPECT_EQ(params::GRUPPENAN, w.gruppenan) << shown;
        EXPECT_EQ(params::NOHEADER, w.noheader) << shown;
        EXPECT_EQ(params::SUMONLY, w.sumonly) << shown;
        EXPECT_EQ(params::OVERRIDE, w.override_) << shown;
        EXPECT_EQ(params::GRAPHIKAN, w.graphikan) << shown;
        EXPECT_EQ(params::BALKENMODE, w.balkenmode) << shown;
        EXPECT_EQ(params::DISKAUS, w.diskaus) << shown;
        EXPECT_EQ(params::PAGEWAIT, w.pagewait) << shown;
        EXPECT_EQ(params::ONLYASCII, w.onlyascii) << shown;
        EXPECT_EQ(params::COLORON, w.coloron) << shown;
        EXPECT_EQ(params::HELPON, w.helpon) << shown;
        EXPECT_EQ(params::PARERROR, w.parerror) << shown;
        EXPECT_EQ(params::PARERRORTEXT, cp437::from_utf8(w.errortext)) << shown;
        EXPECT_EQ(params::GROESSETEXT, cp437::from_utf8(w.groessetext)) << shown;
        EXPECT_EQ(params::GROESSETEXT.size(), 7u) << shown;
    }
}

} // namespace
