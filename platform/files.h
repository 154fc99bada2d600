#pragma once
// Files as the programs see them: byte files mapped whole, DOS text files read
// and written, probes, deletion, the directory search. All names are DOS
// paths, resolved through paths::. Functions returning int return 0 or a DOS
// error code (2 file not found, 3 path not found, 5 access denied, 101 write
// failure).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// Writes all of data to a descriptor: an interrupted write is taken up again
// and a descriptor that would block is waited for. False on any other failure,
// errno telling which (EPIPE: the reader of a pipe has gone). Safe in a signal
// handler.
bool write_all(int fd, const char* data, std::size_t size);

// A byte file opened read-only and mapped whole into memory.
struct MappedFile {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    bool open = false;
};
int open_mapped(MappedFile& file, std::string_view dos_path);
// The file is closed at once, but its pages stay mapped until the next
// open_mapped or the end of the process. Unmapping pages that several
// threads have read makes every processor that ran one of them drop its
// cached translations, one interrupt each; the end of the process takes
// them down without that.
void close_mapped(MappedFile& file);

// Whether the file can be opened for reading.
bool can_open(std::string_view dos_path);

// A DOS text file read line by line: it ends at the end of the file or at
// the first Ctrl+Z; lines end at CR LF, LF or a lone CR; a line is cut to 255
// bytes and the rest of it is skipped unread into memory, so that memory stays
// the same on any input (a file without line ends, /dev/zero).
struct TextIn {
    int fd = -1;
    std::string name;       // as given, for a read error
    std::string buffer;     // bytes read and not yet taken
    std::size_t pos = 0;    // next byte of buffer
    bool at_end = false;    // end of file or Ctrl+Z reached
    bool seekable = false;  // rewind_text seeks; else the lines are kept
    std::string kept;       // lines of a pipe, each ended by LF, for a rewind
    std::size_t replay = 0; // next byte of kept after a rewind
    bool kept_whole = true; // kept holds every line read so far
    bool open = false;
};
int open_text(TextIn& file, std::string_view dos_path);
// Next line without its line end; false at the end of the file. A failed
// read is the fatal I/O error 100.
bool read_line(TextIn& file, std::string& line);
// Reads the file again from its first line (a pipe from the lines kept; one
// too long to keep is the fatal I/O error 100).
void rewind_text(TextIn& file);
void close_text(TextIn& file);

// How the lines of a text of names or templates are taken on Linux, where
// such a file is often UTF-8 (ls > names.txt) and the catalogue is CP437.
enum class TextCode {
    cp437,  // the bytes as they are
    utf8,   // UTF-8, each line converted to CP437
    by_line // a pipe or device, which cannot be looked at twice: each line
            // that is valid UTF-8 with a non-ASCII byte is converted
};
// Looks at a text file before it is read, in pieces of bounded size: a
// regular file that is valid UTF-8 up to its end (or its first Ctrl+Z) and
// holds a byte above 127 is utf8, any other regular file cp437, anything
// else by_line. A file that cannot be opened is cp437; opening it for reading
// then reports the error.
TextCode text_code(std::string_view dos_path);
// A line of such a file as CP437 text; a character without a CP437 form
// becomes "?", and a character cut off at the line's end by the line limit
// is dropped.
std::string decode_line(TextCode code, std::string_view line);

// A file being written: raw bytes; write_line ends a line CR LF.
// Contract: create_text makes a new file that takes the target's place at
// close_text and not before; nothing is written through what lies under the
// name, and an end before the close leaves the target as it was.
// The target's directory is opened once; the new file is made in it without a
// name where the file system allows (else under a hidden one) and put in
// place by a rename in that directory, which replaces the entry, whatever it
// is by then, and never follows it. A name that differs from an entry there
// only in case replaces that entry only when it is a file of this user and
// the directory is no shared one (sticky and writable by all). The new file
// gets the mode of the file it replaces when that is this user's, else the
// one the umask gives, never a set-user, set-group or sticky bit. A device or
// a pipe under the name is written in place (a symbolic link to one is
// followed only where the kernel's protected-links rule would follow it); a
// directory or a file without write permission is refused (5).
struct TextOut {
    int fd = -1;
    int dir = -1;     // the target's directory while replacing
    std::string name; // the entry in dir that the file replaces
    std::string temp; // the file's hidden name in dir, empty while it has none
    std::string path; // Linux path of the target (of the private file)
    std::string buffer;
    bool failed = false;
    bool replacing = false; // close_text puts the file in place of name
};
int create_text(TextOut& file, std::string_view dos_path);
void write(TextOut& file, std::string_view text);
void write_line(TextOut& file, std::string_view text);
// Whether a write to the file has failed so far; text still in the buffer
// shows a failure when it goes out (a full buffer, the close).
bool write_failed(const TextOut& file);
int close_text(TextOut& file);
// Drops a file being written; a replaced target stays as it was.
void abandon_text(TextOut& file);
// A descriptor of its own for the file being written, for a library that
// writes the file itself (SQLite); the caller closes it. -1 on failure.
int share_descriptor(const TextOut& file);

int delete_file(std::string_view dos_path);

// One result of the directory search.
struct DirEntry {
    std::string name;   // upper-cased, fitted to DOS 8.3 where it is no valid 8.3 name
    std::int32_t size;  // capped at 2147483647
    std::uint32_t time; // DOS packed local date (high word) and time (low word)
};

// The date of a DOS packed time: the high word holds year - 1980, month and
// day.
struct DosDate {
    int day, month, year;
};
inline DosDate dos_date(std::uint32_t time) {
    return DosDate{static_cast<int>((time >> 16) & 31u), static_cast<int>((time >> 21) & 15u),
                   static_cast<int>((time >> 25) & 127u) + 1980};
}
// Regular files (and links to them) of a directory, without hidden names,
// in byte order of their names.
int list_directory(std::string_view dos_dir, std::vector<DirEntry>& entries);

// A private file of this user in a directory that others may write to (the
// comparison mode's temporary file). It is created new with permission 0600
// and never through a symbolic link; a file already there under that name is
// replaced only when it is a regular file of this user with no other link,
// anything else (a link, a file of another user, a directory) makes the
// creation fail with 5 and stays untouched; with beside set, a file of a new,
// hidden name in the same directory is made instead, the same way (its Linux
// path is TextOut::path). The file's identity is kept, so that it is read back
// and removed only while it is still that file.
struct PrivateId {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
};
int create_private_text(TextOut& file, std::string_view dos_path, PrivateId& id,
                        bool beside = false);
// Reads back the file create_private_text made, by its Linux path
// (TextOut::path); 5 when something else lies there now.
int open_private_text(TextIn& file, const std::string& linux_path, const PrivateId& id);
// Removes it while it is still that file; 0 also when it is gone already.
int delete_private(const std::string& linux_path, const PrivateId& id);

} // namespace files
