#pragma once
// The console: standard output in the KOBTEXT mode, the key wait and the
// screen size of the controlling terminal, the signal cell at the top right.
//
// KOBTEXT=dos: bytes pass unchanged, lines end CR LF.
// KOBTEXT=unix: CP437 becomes UTF-8, lines end LF.
// unset: unix when the locale's character set is UTF-8, else dos.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

enum class Mode { dos, unix };

// First call of every main: opens /dev/null on any of the descriptors 0, 1
// and 2 that is closed (so that no file the program opens can become its
// standard output), chooses the mode, makes a closed pipe a write
// error instead of a signal, and returns the command-line arguments after
// argv[0], decoded to CP437 in unix mode (a character without a CP437 form
// becomes "?"), raw in dos mode.
std::vector<std::string> start(int argc, char** argv);

Mode mode();

// Buffered output of CP437 text; write failures end the program (error 101).
void write(std::string_view text);
void end_line();
void write_line(std::string_view text);
void flush();

// The DOS end-of-file byte 26, in dos mode only.
void write_eof_mark();

// Text rows of the screen: KOB_ROWS, else the terminal's rows, else LINES,
// else 25.
int screen_rows();

// Flushes the output, then reads one key from the controlling terminal in raw
// mode and returns its character code (0 for an extended key such as a cursor
// key, which arrives as one escape sequence; 3 is Ctrl+C). Without a terminal
// it returns 13 at once, as if Enter had been pressed.
int wait_key();

// The signal cell of row 0, column 79, drawn on the controlling terminal only.
// Does nothing without a terminal.
void show_signal_cell(char dos_char);
void clear_signal_cell();

// Restores the terminal if a key wait left it changed; halt() calls this.
void restore_terminal();

// For the end on an I/O failure: flushes without ending the program and
// tells whether standard output took everything (a failed output is dropped).
bool flush_checked();
// Writes one line straight to standard output, past the buffer; false when
// standard output fails.
bool write_line_now(std::string_view text);

// For an end from a signal handler: only calls that are safe there. The
// output collected so far, then bytes already in the console's form (to
// standard error when standard output fails).
void flush_from_signal();
void write_from_signal(const char* bytes, std::size_t length);

} // namespace console
