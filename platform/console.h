#pragma once
// The console: standard output in the KOBTEXT mode, the key wait and the
// screen size of the controlling terminal, the signal cell at the top right.
//
// KOBTEXT=dos: bytes pass unchanged, lines end CR LF, and every message goes
// to standard output, as on DOS.
// Anything else, and unset: unix mode, whatever the locale. CP437 becomes
// UTF-8, lines end LF, and a message that reports a failure goes to standard
// error.
// A write to a closed pipe ends the program silently, as SIGPIPE would.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

enum class Mode { dos, unix };

// Where a text goes: the output proper (listings, reports, help pages,
// banners), or the report of a failure (configuration, catalogue, file and
// runtime errors with their hint lines, warnings about options). In unix mode
// a failure goes to standard error, unbuffered, after standard output has
// been flushed; in dos mode both are standard output.
enum class Stream { output, failure };

// First call of every main: opens /dev/null on any of the descriptors 0, 1
// and 2 that is closed (so that no file the program opens can become its
// standard output), chooses the mode, takes a closed pipe as a failed
// write (which then ends the program as SIGPIPE would), and returns the command-line arguments
// after argv[0], decoded to CP437 in unix mode (a character without a CP437 form becomes "?"), raw
// in dos mode.
std::vector<std::string> start(int argc, char** argv);

Mode mode();

// Buffered output of CP437 text; write failures end the program (error 101,
// or silently by SIGPIPE for a closed pipe).
void write(std::string_view text, Stream to = Stream::output);
void end_line(Stream to = Stream::output);
void write_line(std::string_view text, Stream to = Stream::output);
// Buffered output of bytes already in their final form (an export's UTF-8),
// passed on unchanged in both modes; failures end the program as above.
void write_bytes(std::string_view bytes);
void flush();
// Text in the form write() gives it, and the line end, appended to a buffer
// of the caller's: for output built on other threads and written later with
// write_bytes. Safe on any thread once start() has chosen the mode.
void append_encoded(std::string& out, std::string_view text);
void append_line_end(std::string& out);

// Catalogue text, which may hold any byte: in unix mode, when standard
// output is a terminal, a control byte (0 to 31, 127) would move the cursor,
// clear the screen or worse instead of showing, so it is shown as "?", as ls
// does. Pipes, files and dos mode get the bytes as they are. The program's
// own texts (escape sequences, the bell) go through write() unchanged.
bool masks_controls();
std::string shown(std::string_view catalogue_text);
void write_shown(std::string_view catalogue_text);
void append_shown(std::string& out, std::string_view catalogue_text);

// Standard error: whether it is a terminal, and text written to it at once
// (CP437, encoded for the mode like standard output), without a line end.
// Not the same as Stream::failure: this goes to standard error in both modes
// and leaves the output buffer alone, which a progress line updated in place
// needs; a failure report goes to standard output in dos mode, and in unix
// mode flushes the output first so that both keep their order.
bool error_is_terminal();
// Whether standard input and standard output are terminals (a full-screen
// program needs both).
bool input_is_terminal();
bool output_is_terminal();
void write_error(std::string_view text);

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
