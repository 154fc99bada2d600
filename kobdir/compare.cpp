// Placeholder until the comparison mode is built: /!, /+ and /- end with an
// error instead of a silent success.
#include "kobdir/compare.h"

#include "platform/console.h"
#include "platform/process.h"

namespace compare {

void COMPARISONMODE() {
    console::write_line("Fehler: Der Vergleichsmodus ist in dieser Version nicht enthalten!");
    process::halt(2);
}

} // namespace compare
