#pragma once
// The data lines of catalogue files and the header lines.
#include "platform/files.h"

namespace output {

void SHOWFILELINE();
void SHOWHEADERLINES();
void WRITEHEADERLINES(files::TextOut& f);

} // namespace output
