#pragma once
// The texts of the screen, without a terminal: the title, the column
// heading, each row of a list, the lines of a file's record, the status
// line and the help page. Catalogue texts stay CP437; the screen module
// turns everything into what the terminal shows.
#include <string>
#include <vector>

#include "kobview/model.h"

namespace layout {

// Padded with blanks, or cut, to exactly width characters.
std::string FIT(const std::string& text, int width);

std::string TITLE(int width);
std::string HEADING(const model::VIEW& v, int width);
std::string ROWTEXT(const model::VIEW& v, const model::ROW& r, int width);
// The lines of a file's record: every field, its disk and its group.
std::vector<std::string> FILELINES(const model::VIEW& v);
// The bar of a value against the largest, in cells of width characters.
std::string BAR(std::int64_t value, std::int64_t largest, int width);
std::string STATUS(int width);
std::vector<std::string> HELP();

} // namespace layout
