#pragma once
// The pieces of an exported row: ISO dates, numbers, CSV fields and JSON
// strings, appended to one output buffer without a string per field. Texts
// arrive as the catalogue's CP437 bytes and leave as UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rows {

// A stored day, month and year that form a date of the years 1 to 9999:
// "YYYY-MM-DD" appended, true. Anything else appends nothing, false.
bool APPENDDATE(std::string& out, std::int16_t tag, std::int16_t monat, std::int16_t jahr);
// The ISO text alone (empty when no valid date).
std::string ISODATE(std::int16_t tag, std::int16_t monat, std::int16_t jahr);

// Makes the tables of the conversions below. They are made on first use
// anyway; a program calls this before other threads convert, since they
// are made through the platform's converter, which has one state for all.
void PREPARE();

// The UTF-8 form of a CP437 text written to to, which holds three bytes for
// every byte of the text; its length returned.
std::size_t TOUTF8(char* to, std::string_view dos);

void APPENDNUMBER(std::string& out, std::int64_t n);

// A CSV field (RFC 4180) of a CP437 text: in double quotes, quotes doubled,
// when it holds a comma, a quote, CR or LF or starts or ends with a blank;
// as it stands otherwise.
void APPENDCSV(std::string& out, std::string_view dos);
// CSV shown on a terminal: a control byte of a text (which JSON escapes
// anyway) becomes "?" in APPENDCSV, so that it cannot act on the terminal.
// Off unless set; set before any thread converts.
void MASKCONTROLS(bool on);
// A JSON string of a CP437 text, quotes included; ", \ and every control
// character escaped.
void APPENDJSON(std::string& out, std::string_view dos);

} // namespace rows
