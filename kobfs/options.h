#pragma once
// The command line of kobfs: [-p N] [-f] [-o OPTIONS] MOUNTPOINT, --help,
// --version. Short options take their value joined (-p3) or as the next word;
// "--" ends the options. OPTIONS is a comma-separated list: "descript" is
// kobfs's own, every other option goes to the mount.
#include <string>
#include <vector>

namespace options {

struct OPTIONS {
    int partition = -1; // -p N
    bool foreground = false;
    bool descript = false;
    std::vector<std::string> mount_options;
    std::string mountpoint;
    bool help = false;
    bool version = false;
};

struct PARSED {
    OPTIONS options;
    std::string error; // one line without the program name; empty when valid
};

PARSED PARSE(const std::vector<std::string>& args);

} // namespace options
