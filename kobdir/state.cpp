// The page counter of the lister's modules.
#include "kobdir/state.h"

#include "kobdir/options.h"
#include "platform/console.h"
#include "platform/process.h"

namespace lister {

void ADDLINES(int n) {
    LINES = static_cast<std::int16_t>(LINES + n);
    if (LINES > MAXLINES && options::OPTIONS.PAGEWAIT) {
        LINES = 0;
        WAITFORKEY();
    }
}

void WAITFORKEY() {
    if (console::wait_key() == 3) {
        process::halt(99);
    }
}

} // namespace lister
