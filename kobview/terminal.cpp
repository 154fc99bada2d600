// Drawing and input through ncursesw.
#include "kobview/terminal.h"

#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cwchar>
#include <langinfo.h>

#include <ncurses.h>

#include "kobview/layout.h"
#include "kobview/model.h"
#include "kobview/writeout.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace terminal {

namespace {

bool OPENED = false;
bool COLOUR = false;
// Set by a signal that ends the program (a closed terminal, kill, Ctrl+C):
// the loop sees it within one wait and ends with the terminal restored.
volatile std::sig_atomic_t ENDSIGNAL = 0;

enum class PROMPT { NONE, SEARCH, WRITELINES, WRITECSV };
PROMPT PROMPTING = PROMPT::NONE;
std::string INPUT; // the prompt's text, UTF-8
bool HELPON = false;

enum PAIRS { P_TITLE = 1, P_HEADING, P_BAR, P_MESSAGE };

void on_signal(int sig, siginfo_t*, void*) {
    ENDSIGNAL = sig;
}

// CP437 as the terminal shows it: control bytes become "?", as ls shows
// them, so that no catalogue text can move the cursor or change modes.
std::string shown(const std::string& cp437_text) {
    std::string safe = cp437_text;
    for (char& c : safe) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            c = '?';
        }
    }
    return cp437::to_utf8(safe);
}

// UTF-8 the program wrote itself (messages, the prompt), with control
// characters made visible in the same way.
std::string shown_utf8(const std::string& utf8) {
    std::string safe = utf8;
    for (char& c : safe) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            c = '?';
        }
    }
    return safe;
}

void put(int row, const std::string& utf8, attr_t attr = A_NORMAL, short pair = 0) {
    attr_set(attr, pair, nullptr);
    mvaddstr(row, 0, utf8.c_str());
    clrtoeol();
    attr_set(A_NORMAL, 0, nullptr);
}

int list_rows() {
    return LINES - 5;
}

// Keeps the cursor's row on screen.
void scroll_to_cursor(model::VIEW& v) {
    const auto rows = static_cast<std::size_t>(list_rows() > 1 ? list_rows() : 1);
    if (v.cursor < v.top) {
        v.top = v.cursor;
    } else if (v.cursor >= v.top + rows) {
        v.top = v.cursor - rows + 1;
    }
    if (v.top > v.rows.size()) {
        v.top = 0;
    }
}

void draw_too_small() {
    erase();
    const std::string text = "Das Fenster ist zu klein: kobview braucht mindestens " +
                             std::to_string(MINCOLS) + "x" + std::to_string(MINROWS) + ".";
    mvaddstr(0, 0, text.c_str());
    refresh();
}

void draw_help() {
    erase();
    const std::vector<std::string> lines = layout::HELP();
    int row = 0;
    for (const std::string& l : lines) {
        if (row >= LINES) {
            break;
        }
        put(row, shown(layout::FIT(l, COLS)), row == 0 ? A_BOLD : A_NORMAL);
        ++row;
    }
    refresh();
}

// A file's lines, under an empty heading.
void draw_file(const model::VIEW& v, int first) {
    put(1, "");
    mvhline(2, 0, ACS_HLINE, COLS);
    const std::vector<std::string> lines = layout::FILELINES(v);
    for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < list_rows(); ++i) {
        put(first + static_cast<int>(i), shown(layout::FIT(lines[i], COLS)));
    }
}

// A list under its heading: the rows that fit, the cursor's reversed.
void draw_list(model::VIEW& v, int first) {
    put(1, shown(layout::HEADING(v, COLS)), A_BOLD, COLOUR ? P_HEADING : 0);
    mvhline(2, 0, ACS_HLINE, COLS);
    scroll_to_cursor(v);
    for (int i = 0; i < list_rows(); ++i) {
        const std::size_t at = v.top + static_cast<std::size_t>(i);
        if (at >= v.rows.size()) {
            break;
        }
        const model::ROW& r = v.rows[at];
        attr_t attr = A_NORMAL;
        short pair = 0;
        if (at == v.cursor) {
            attr = A_REVERSE;
        } else if (v.level == model::LEVEL::STATISTICS && r.n < 0) {
            attr = A_BOLD;
        } else if (v.level == model::LEVEL::DUPLICATES && (r.n % 2) == 0) {
            // Sets of duplicates told apart by turns.
            attr = A_DIM;
        } else if (v.level == model::LEVEL::STATISTICS && COLOUR) {
            pair = P_BAR;
        }
        put(first + i, shown(layout::ROWTEXT(v, r, COLS)), attr, pair);
    }
    if (v.rows.empty()) {
        const char* empty = model::SEARCHING || model::DUPSRUNNING ? "(sucht ...)" : "(leer)";
        put(first, empty, A_DIM);
    }
}

// The status line; while a prompt has the last line, a message takes it.
void draw_status() {
    mvhline(LINES - 2, 0, ACS_HLINE, COLS);
    attr_set(A_NORMAL, 0, nullptr);
    if (PROMPTING != PROMPT::NONE && !model::MESSAGE.empty()) {
        attr_set(A_BOLD, COLOUR ? P_MESSAGE : 0, nullptr);
        mvaddstr(LINES - 2, 2, (" " + shown_utf8(model::MESSAGE) + " ").c_str());
        attr_set(A_NORMAL, 0, nullptr);
    } else {
        mvaddstr(LINES - 2, 2, (" " + shown(layout::STATUS(COLS - 6)) + " ").c_str());
    }
}

// The last line: the prompt with the cursor after the typed text, else the
// message or the keys.
void draw_bottom() {
    std::string bottom;
    attr_t battr = A_NORMAL;
    short bpair = 0;
    switch (PROMPTING) {
    case PROMPT::SEARCH:
        bottom = "/" + INPUT;
        break;
    case PROMPT::WRITELINES:
        bottom = "Als /n-Zeilen schreiben nach: " + INPUT;
        break;
    case PROMPT::WRITECSV:
        bottom = "Als CSV schreiben nach: " + INPUT;
        break;
    case PROMPT::NONE:
        if (!model::MESSAGE.empty()) {
            bottom = model::MESSAGE;
            battr = A_BOLD;
            bpair = COLOUR ? P_MESSAGE : 0;
        } else {
            bottom = "?:Hilfe  /:Suche  n:weiter  s:Sortierung  d:Duplikate  t:Statistik  q:Ende";
        }
        break;
    }
    put(LINES - 1, shown_utf8(bottom), battr, bpair);
    if (PROMPTING != PROMPT::NONE) {
        curs_set(1);
        // Every character is one cell wide.
        std::mbstate_t st{};
        const char* p = bottom.c_str();
        const std::size_t cells = std::mbsrtowcs(nullptr, &p, 0, &st);
        move(LINES - 1,
             static_cast<int>(cells == static_cast<std::size_t>(-1) ? bottom.size() : cells));
    } else {
        curs_set(0);
    }
}

void draw() {
    if (COLS < MINCOLS || LINES < MINROWS) {
        draw_too_small();
        return;
    }
    if (HELPON) {
        draw_help();
        return;
    }
    erase();
    model::VIEW& v = model::CURRENT();
    put(0, shown(layout::TITLE(COLS)), COLOUR ? A_BOLD : A_REVERSE, COLOUR ? P_TITLE : 0);
    const int first = 3;
    if (v.level == model::LEVEL::FILE) {
        draw_file(v, first);
    } else {
        draw_list(v, first);
    }
    draw_status();
    draw_bottom();
    refresh();
}

void drop_last_char(std::string& s) {
    while (!s.empty()) {
        const auto c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) {
            break;
        }
    }
}

void start_search() {
    const model::QUERY q = model::PARSE(cp437::from_utf8(INPUT));
    if (!q.error.empty()) {
        model::MESSAGE = "Nicht verstanden: " + cp437::to_utf8(q.error) + " (/sMIN-MAX, /tVON-BIS)";
        return;
    }
    model::QUERYTEXT = INPUT;
    model::MESSAGE.clear();
    model::SEARCH(q);
}

// A DOS error code of the write-out in words.
std::string write_error(int rc) {
    switch (rc) {
    case 2:
    case 3:
        return "Pfad nicht gefunden";
    case 5:
        return "Zugriff verweigert";
    case 100:
        return "keine Dateiliste";
    case 101:
        return "Schreibfehler, Datei unverändert";
    default:
        return "Fehler " + std::to_string(rc);
    }
}

void finish_prompt() {
    const PROMPT was = PROMPTING;
    PROMPTING = PROMPT::NONE;
    curs_set(0);
    if (was == PROMPT::WRITELINES || was == PROMPT::WRITECSV) {
        if (INPUT.empty()) {
            return;
        }
        // Whatever is still being found belongs to the list.
        model::FINISH();
        if (!model::ISFILELIST(model::CURRENT().level)) {
            // The list went while it was finished (a catalogue file shrank):
            // MESSAGE says so, and nothing is written.
            return;
        }
        const int rc = writeout::WRITE(
            model::CURRENT(),
            was == PROMPT::WRITECSV ? writeout::FORMAT::CSV : writeout::FORMAT::LINES, INPUT);
        model::MESSAGE =
            rc == 0 ? std::to_string(model::CURRENT().rows.size()) + " Zeilen geschrieben: " + INPUT
                    : "Nicht geschrieben (" + write_error(rc) + "): " + INPUT;
    }
}

// A key while a prompt is open.
void prompt_key(int kind, wint_t ch) {
    const bool search = PROMPTING == PROMPT::SEARCH;
    if (kind == KEY_CODE_YES) {
        if (ch == KEY_BACKSPACE) {
            drop_last_char(INPUT);
            if (search) {
                start_search();
            }
        } else if (ch == KEY_ENTER) {
            finish_prompt();
        }
        return;
    }
    if (ch == 27) { // Esc: the prompt closes, what it found stays
        PROMPTING = PROMPT::NONE;
        return;
    }
    if (ch == '\r' || ch == '\n') {
        finish_prompt();
        return;
    }
    if (ch == 127 || ch == 8) {
        drop_last_char(INPUT);
        if (search) {
            start_search();
        }
        return;
    }
    if (ch < 32) {
        return;
    }
    char buf[MB_LEN_MAX];
    std::mbstate_t st{};
    const std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(ch), &st);
    if (n == static_cast<std::size_t>(-1)) {
        return;
    }
    INPUT.append(buf, n);
    if (search) {
        start_search();
    }
}

void open_prompt(PROMPT p) {
    if (p != PROMPT::SEARCH && !model::ISFILELIST(model::CURRENT().level)) {
        model::MESSAGE = "Schreiben lassen sich Dateilisten: eine Disk, Suchtreffer, Duplikate";
        return;
    }
    PROMPTING = p;
    INPUT = p == PROMPT::SEARCH
                ? (model::CURRENT().level == model::LEVEL::SEARCH ? model::QUERYTEXT : "")
                : (p == PROMPT::WRITECSV ? "kobview.csv" : "kobview.txt");
}

void mouse_event() {
    MEVENT e;
    if (getmouse(&e) != OK) {
        return;
    }
    model::VIEW& v = model::CURRENT();
    if (e.bstate & BUTTON4_PRESSED) {
        model::MOVE(-3);
    } else if (e.bstate & BUTTON5_PRESSED) {
        model::MOVE(3);
    } else if (e.bstate & (BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON1_PRESSED)) {
        const int row = e.y - 3;
        if (row >= 0 && row < list_rows() &&
            v.top + static_cast<std::size_t>(row) < v.rows.size()) {
            v.cursor = v.top + static_cast<std::size_t>(row);
            if (e.bstate & BUTTON1_DOUBLE_CLICKED) {
                model::ENTER();
            }
        }
    }
}

// A function or cursor key outside a prompt; false to quit.
bool function_key(wint_t ch, long page) {
    switch (ch) {
    case KEY_UP:
        model::MOVE(-1);
        break;
    case KEY_DOWN:
        model::MOVE(1);
        break;
    case KEY_PPAGE:
        model::MOVE(-page);
        break;
    case KEY_NPAGE:
        model::MOVE(page);
        break;
    case KEY_HOME:
        model::HOME();
        break;
    case KEY_END:
        model::END();
        break;
    case KEY_RIGHT:
    case KEY_ENTER:
        model::ENTER();
        break;
    case KEY_LEFT:
    case KEY_BACKSPACE:
        model::BACK();
        break;
    case KEY_F(1):
        HELPON = true;
        break;
    case KEY_F(10):
        return false;
    case KEY_MOUSE:
        mouse_event();
        break;
    default:
        break;
    }
    return true;
}

// A character key outside a prompt; false to quit.
bool character_key(wint_t ch, long page) {
    switch (ch) {
    case 'q':
    case 'Q':
        return false;
    case 'k':
        model::MOVE(-1);
        break;
    case 'j':
        model::MOVE(1);
        break;
    case 'g':
        model::HOME();
        break;
    case 'G':
        model::END();
        break;
    case ' ':
        model::MOVE(page);
        break;
    case '\r':
    case '\n':
    case 'l':
        model::ENTER();
        break;
    case 127:
    case 8:
    case 'h':
        model::BACK();
        break;
    case '/':
        open_prompt(PROMPT::SEARCH);
        break;
    case 'n':
        model::NEXTMATCH();
        break;
    case 's':
        model::NEXTSORT();
        break;
    case 'd':
        model::DUPLICATES();
        break;
    case 't':
        model::STATISTICS();
        break;
    case 'w':
        open_prompt(PROMPT::WRITELINES);
        break;
    case 'c':
        open_prompt(PROMPT::WRITECSV);
        break;
    case '?':
        HELPON = true;
        break;
    default:
        break;
    }
    return true;
}

// A key outside a prompt; false to quit.
bool key(int kind, wint_t ch) {
    const long page = list_rows() > 1 ? list_rows() - 1 : 1;
    if (HELPON) {
        HELPON = false;
        return !(kind == KEY_CODE_YES && ch == KEY_F(10));
    }
    return kind == KEY_CODE_YES ? function_key(ch, page) : character_key(ch, page);
}

} // namespace

bool TERMUSABLE() {
    const std::string term = process::env("TERM");
    return !term.empty() && term != "dumb";
}

bool OPEN(std::string& why) {
    if (!TERMUSABLE()) {
        why = "kobview braucht ein Terminal, das Bildschirme zeichnen kann (TERM ist leer "
              "oder \"dumb\").";
        return false;
    }
    if (!console::input_is_terminal() || !console::output_is_terminal()) {
        why = "kobview braucht ein Terminal an Standardeingabe und -ausgabe.";
        return false;
    }
    // Box drawing and the catalogue's umlauts go out as UTF-8, whatever the
    // locale says, as the other programs' output does.
    std::setlocale(LC_ALL, "");
    if (std::string(nl_langinfo(CODESET)) != "UTF-8") {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    // The shell's modes, for an end that cannot come through CLOSE (a
    // catalogue file cut short under a read).
    process::keep_terminal_modes(true);
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        process::keep_terminal_modes(false);
        why = "kobview kann dieses Terminal nicht benutzen (TERM).";
        return false;
    }
    OPENED = true;
    if (COLS < MINCOLS || LINES < MINROWS) {
        const int cols = COLS, rows = LINES;
        CLOSE();
        why = "Das Terminal ist zu klein (" + std::to_string(cols) + "x" + std::to_string(rows) +
              "): kobview braucht mindestens " + std::to_string(MINCOLS) + "x" +
              std::to_string(MINROWS) + ".";
        return false;
    }
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED,
              nullptr);
    COLOUR = has_colors() && process::env("NO_COLOR").empty();
    if (COLOUR) {
        start_color();
        use_default_colors();
        init_pair(P_TITLE, COLOR_WHITE, COLOR_BLUE);
        init_pair(P_HEADING, COLOR_CYAN, -1);
        init_pair(P_BAR, COLOR_GREEN, -1);
        init_pair(P_MESSAGE, COLOR_YELLOW, -1);
    }
    // A signal the program was started to ignore (nohup) stays ignored.
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
        struct sigaction previous {};
        process::catch_signal(sig, on_signal, 0, previous);
    }
    return true;
}

void CLOSE() {
    if (OPENED) {
        OPENED = false;
        curs_set(1);
        endwin();
        process::keep_terminal_modes(false);
    }
}

int RUN() {
    using clock = std::chrono::steady_clock;
    bool dirty = true;
    auto drawn = clock::now();
    int quick_errs = 0;
    for (;;) {
        if (ENDSIGNAL != 0) {
            CLOSE();
            return 128 + ENDSIGNAL;
        }
        // Everything that reads the catalogue on looks first whether it
        // shrank: drawing, a slice of work, a key.
        if (dirty) {
            if (model::CHECKSHRUNK()) {
                PROMPTING = PROMPT::NONE;
            }
            draw();
            dirty = false;
            drawn = clock::now();
        }
        // While there is work, keys are only looked for between its slices.
        const bool busy = model::BUSY();
        timeout(busy ? 0 : 250);
        const auto asked = clock::now();
        wint_t ch = 0;
        const int kind = get_wch(&ch);
        if (kind == ERR) {
            if (!busy) {
                // A wait that ends at once, again and again, is a terminal
                // that has gone away without a signal (its end of input).
                quick_errs =
                    clock::now() - asked < std::chrono::milliseconds(50) ? quick_errs + 1 : 0;
                if (quick_errs >= 20) {
                    CLOSE();
                    return 129;
                }
                continue;
            }
            if (model::CHECKSHRUNK()) {
                PROMPTING = PROMPT::NONE;
                dirty = true;
                continue;
            }
            const std::size_t had = model::CURRENT().rows.size();
            const bool changed = model::WORK(8000);
            // The first screenful of a search is drawn as soon as it is
            // there, later changes at most twenty times a second.
            dirty = changed && (had < static_cast<std::size_t>(list_rows()) || !model::BUSY() ||
                                clock::now() - drawn > std::chrono::milliseconds(50));
            continue;
        }
        quick_errs = 0;
        dirty = true;
        if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
            continue;
        }
        // A key may read the catalogue on: first a look whether it shrank.
        // The key is not taken then: the message about it is shown first.
        if (model::CHECKSHRUNK()) {
            PROMPTING = PROMPT::NONE;
            continue;
        }
        if (PROMPTING != PROMPT::NONE) {
            prompt_key(kind, ch);
            continue;
        }
        model::MESSAGE.clear();
        if (!key(kind, ch)) {
            CLOSE();
            return 0;
        }
    }
}

} // namespace terminal
