// kobdir: lists the catalogued files that match its masks.
#include "kobdir/lister.h"

int main(int argc, char** argv) {
    lister::RUN(argc, argv);
}
