// The ordered pipeline against the same work done by one thread: the results
// the caller takes are the same, item by item, whatever the threads, the
// items worked side by side and the bounds, and also when items are taken
// out of order, given back, worked in passes, fault under a shrunk mapping
// or run short of memory. A small work of numbered items checks on every
// call what the pipeline promises it: which items a worker may take up, that
// a slot holds one item at a time, one state per thread, and that reset and
// weight come only for items in the state they are meant for.
#include "lib/pipeline.h"

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// As the largest size_t it lies above every real item, so a comparison such as item >=
// endless_from is false until a test sets that field, and no separate switch is needed.
constexpr std::size_t NONE = SIZE_MAX;

// Spreads nearby numbers apart while giving the same value for the same input on every thread, so
// the expected results can be computed again instead of stored. The products wrap, as unsigned
// arithmetic does. mix(0) is 0.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

// Items whose result is known at once: begin has nothing to do.
bool known(std::size_t item) {
    // Depends on the item number alone, since begin_item, step_item, expected and long_item each
    // ask it and must agree. Roughly one item in six is known.
    return mix(item * 7 + 3) % 6 == 0;
}
// Needs only the item and the step, so items can be worked in any order on any thread with the
// same letters. Items stay apart as long as an item has fewer than 131 steps; the tests go up to
// 40.
char byte_of(std::size_t item, std::size_t step) {
    return static_cast<char>('a' + mix(item * 131 + step) % 26);
}
// A serial work walks one stream of records, cut into items.
char record_byte(std::size_t record) {
    // The letter hangs on the record's place in the whole walk. An item begun out of turn, or a
    // cursor not put back after a reset, therefore changes the letters of the items after it as
    // well. Capitals tell serial results from the small letters of byte_of.
    return static_cast<char>('A' + mix(record + 99991) % 26);
}

// An item goes from FREE to BEGUN in begin_item, to OVER in finish, to TAKEN in taken and back to
// FREE in release_item. reset_item takes it from BEGUN or OVER straight to FREE. The values index
// the names in state_name, so both lists must keep the same order.
enum : int { FREE, BEGUN, OVER, TAKEN };
const char* state_name(int s) {
    static const char* const names[] = {"free", "begun", "over", "taken"};
    return names[s];
}

// One item's data, in the slot item % ring.
struct SLOT {
    // release_item puts NONE here. A reset leaves the owner in place, so that the item finds its
    // earlier passes again when it is next begun.
    std::size_t owner = NONE; // the item it holds
    std::size_t pos = 0;      // steps done
    // With the two fields below, this lets reset_item undo the last begin only. An item worked in
    // passes of 5 that is begun again at 5 and given back at 7 returns to 5, not to 0.
    std::size_t begun_at = 0; // pos, out's size and the cursor when last begun
    std::size_t out_at = 0;
    std::size_t cursor_at = 0;
    std::string out;
    bool more = false; // passes: more to do after this one
    // Set by faulted_item. The letters written before the fault stay in out.
    bool fault = false;
};

// A worker's state: the thread it was made on.
struct OWN {
    std::thread::id thread;
};

// Says where bad_alloc is thrown: in a worker's step, in its make_own or in its begin, or in a
// step of the caller. The values with ONCE and WORKER_BEGIN also use up LOAD's armed flag, so that
// just one throw happens in the run.
enum SHORT { NOT_SHORT, WORKER_ONCE, WORKER_EVERY_STEP, WORKER_OWN, WORKER_BEGIN, CALLER_ONCE };

// The context behind the callbacks. The tests fill in the settings before they make the RUN; after
// that threads share the atomics, and the plain members from wrongs on are written under lock. The
// slots have no lock of their own: a slot's data belongs to whoever works or has taken its item,
// which is one of the promises under test.
struct LOAD {
    // The work.
    std::size_t items;
    // The tests give this the same number as the slots in the run's BOUNDS, since both sides must
    // agree on which items share a slot.
    std::size_t ring;
    std::size_t side = 1;
    bool serial = false;
    bool with_own = true;
    bool helping = false;
    // An item takes between 1 and this many steps, so this is also the longest result in bytes
    // that stepping can give.
    std::size_t steps_most = 24;
    std::size_t chunk = 0; // steps a pass at most (again); 0: the whole item
    std::size_t window = 1;
    // What goes wrong, and where.
    SHORT short_of = NOT_SHORT;
    // Must have at least two steps, because the failure comes when one step is already done.
    std::size_t short_item = NONE; // CALLER_ONCE: the item whose second step fails
    std::size_t fault_item = NONE, fault_step = 0;
    const volatile unsigned char* fault_at = nullptr;
    std::size_t endless_from = NONE;       // on a worker, items from here never end
    std::size_t slow_item = NONE;          // on a worker, over once the caller began one
    bool resets_only_passed = false;       // only items the caller passed by are let go
    std::atomic<bool> callers_only{false}; // no worker may visit (now)

    // The thread that constructs the LOAD counts as the caller, so a LOAD has to be made on the
    // thread that later offers and takes.
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<SLOT> slots;
    // A plain number shared by all items of a serial run. It relies on the pipeline working one
    // serial item at a time.
    std::size_t cursor = 0; // serial: the next record
    // Atomic because the test's thread watches the states while workers change them. resets counts
    // how often each item was given back.
    std::vector<std::atomic<int>> state, resets;
    // by_worker tells that a worker began the item and that it was neither reset nor released
    // since. released is set by release_item and cleared when the item is taken again.
    std::vector<std::atomic<bool>> by_worker, released;
    // The first two hold the highest item taken and the highest end offered. They only rise, also
    // when the caller goes back to an earlier item. serial_next is the one item a serial run may
    // begin now.
    std::atomic<std::size_t> taken_mark{0}, offered_mark{0}, serial_next{0};
    // The bytes of results that are over but not yet taken, and the peak of that sum, which the
    // test of held_max compares with its bound.
    std::atomic<long> held{0}, held_most{0};
    std::atomic<int> in_flight{0}, in_flight_most{0};
    // Spent with exchange, so if several threads reach the failing place together only one of them
    // throws.
    std::atomic<bool> armed{true};
    // The worker threads are counted in make_own, so both thread counters stay at zero in a run
    // without with_own.
    std::atomic<int> thrown{0}, endless_visits{0}, worker_threads{0}, worker_threads_ended{0};
    std::atomic<std::size_t> worker_begins{0}, caller_begins{0};
    std::atomic<int> slow_visits{0};

    std::mutex lock;
    std::vector<std::string> wrongs;
    std::map<std::thread::id, int> made_on;
    std::set<const void*> owns;
    std::set<std::thread::id> left; // workers that ran short
    std::vector<std::pair<std::size_t, std::string>> faults;
    std::thread::id fault_thread;
    std::size_t thrown_item = NONE;
    const void* caller_own = nullptr;

    // The vectors of atomics get their final length here, because atomics cannot be moved and the
    // vectors could not grow later. Their elements start at zero, which is FREE for the states and
    // false for the flags.
    LOAD(std::size_t n, std::size_t ring_size)
        : items(n), ring(ring_size), slots(ring_size), state(n), resets(n), by_worker(n),
          released(n) {}
    // With a ring of 16, item 20 lies in slot 4, which items 4 and 36 use too; it has to be
    // released before item 36 may begin.
    SLOT& slot(std::size_t item) { return slots[item % ring]; }
};

// Callbacks note a broken promise here and go on, and expect_sound reports the notes once the run
// is over. The lock is not recursive, so code that already holds it must push to wrongs directly.
// The list stops at 20 so that one fault repeated for each step does not swamp the output.
void wrong(LOAD& l, const std::string& what) {
    const std::lock_guard<std::mutex> hold(l.lock);
    if (l.wrongs.size() < 20) {
        l.wrongs.push_back(what);
    }
}

bool on_caller(const LOAD& l) {
    return std::this_thread::get_id() == l.caller;
}

// A failed exchange loads the value found into now, so the loop ends either with value stored or
// with another thread's equal or higher one in place. With 5 stored and threads bringing 7 and 9,
// the result is 9 in either order.
template <class T> void raise_most(std::atomic<T>& most, T value) {
    T now = most.load();
    while (now < value && !most.compare_exchange_weak(now, value)) {
    }
}

// At least one step, at most steps_most. Item 0 has exactly one whatever the limit, since mix(0)
// is 0.
std::size_t steps_of(const LOAD& l, std::size_t item) {
    return 1 + mix(item) % l.steps_most;
}

// Counts a worker's thread as ended when its thread-local objects go, which
// is just before the thread ends, and so before a join of it returns.
struct THREADEND {
    // Stays null on the caller and on threads that never came to make_own, so their end counts
    // nothing. The LOAD is used from a thread's last moments and must outlive the run's workers.
    LOAD* load = nullptr;
    ~THREADEND() {
        if (load != nullptr) {
            ++load->worker_threads_ended;
        }
    }
};
thread_local THREADEND thread_end;

void* make_own(void* context) {
    LOAD& l = *static_cast<LOAD*>(context);
    const bool caller = on_caller(l);
    // Counted before the shortage below, so a worker that fails to get its state still shows in
    // both thread counters. The null check keeps a further call on the same thread from counting
    // it twice.
    if (!caller && thread_end.load == nullptr) {
        thread_end.load = &l;
        ++l.worker_threads;
    }
    if (!caller && l.short_of == WORKER_OWN) {
        {
            const std::lock_guard<std::mutex> hold(l.lock);
            // Noted before the throw, so that visit reports any begin or step this thread still
            // makes afterwards.
            l.left.insert(std::this_thread::get_id());
        }
        ++l.thrown;
        throw std::bad_alloc();
    }
    auto* own = new OWN{std::this_thread::get_id()};
    const std::lock_guard<std::mutex> hold(l.lock);
    // The count is not lowered when a state is dropped, so making a second one on the same thread
    // is reported even if the first is gone.
    if (++l.made_on[own->thread] > 1) {
        l.wrongs.push_back("a second state made on one thread");
    }
    l.owns.insert(own);
    return own;
}

void drop_own(void* context, void* own) {
    LOAD& l = *static_cast<LOAD*>(context);
    {
        const std::lock_guard<std::mutex> hold(l.lock);
        // A pointer that is unknown or was dropped before is reported and not deleted, which turns
        // a double drop into a failed test instead of a corrupted heap.
        if (l.owns.erase(own) != 1) {
            l.wrongs.push_back("a state dropped that is not live");
            return;
        }
    }
    delete static_cast<OWN*>(own);
}

// What every visit checks: the thread's own state, and that a thread that
// should be gone is.
void visit(LOAD& l, void* own, const char* what) {
    const bool caller = on_caller(l);
    if (l.with_own) {
        if (own == nullptr || static_cast<OWN*>(own)->thread != std::this_thread::get_id()) {
            wrong(l, std::string(what) + " with another thread's state or none");
        }
        if (caller) {
            const std::lock_guard<std::mutex> hold(l.lock);
            // Kept so that a test can compare the state the takes really used with the one
            // pipeline::own returned.
            l.caller_own = own;
        }
    } else if (own != nullptr) {
        wrong(l, std::string(what) + " with a state, without make_own");
    }
    if (!caller) {
        if (l.callers_only) {
            wrong(l, std::string(what) + " on a worker while the caller is alone");
        }
        const std::lock_guard<std::mutex> hold(l.lock);
        if (l.left.count(std::this_thread::get_id()) != 0) {
            l.wrongs.push_back(std::string(what) + " on a worker that ran short and left");
        }
    }
}

// The one way to OVER, used by begin_item for known items, by step_item and by faulted_item. The
// size added to held is subtracted again by taken or reset_item, so out must not change in
// between. Whatever the caller reads from the slot must be written before this is called.
void finish(LOAD& l, std::size_t item) {
    SLOT& s = l.slot(item);
    l.state[item] = OVER;
    // The addition yields the new sum, so the peak includes this item even when other threads add
    // theirs at the same moment.
    raise_most(l.held_most, l.held += static_cast<long>(s.out.size()));
    --l.in_flight;
    if (l.serial) {
        l.serial_next = item + 1;
    }
}

bool begin_item(void* context, void* own, std::size_t item) {
    LOAD& l = *static_cast<LOAD*>(context);
    visit(l, own, "begin");
    const std::string at = " (item " + std::to_string(item) + ")";
    // Comes before the per-item vectors are touched, as an index beyond items would lie outside
    // them. The pipeline is told there is nothing to do, and the run can go on to report the
    // fault.
    if (item >= l.items || item >= l.offered_mark) {
        wrong(l, "an item begun that is not offered" + at);
        return false;
    }
    if (on_caller(l)) {
        ++l.caller_begins;
    } else {
        ++l.worker_begins;
        l.by_worker[item] = true;
        // The window binds the workers only. With item 5 the highest taken and a window of 4, a
        // worker may begin items up to 8; the caller may go further when it works items side by
        // side.
        if (item >= l.taken_mark + l.window) {
            wrong(l, "a worker took up an item beyond the window" + at);
        }
        if (l.released[item]) {
            wrong(l, "a worker took up an item released and not taken again" + at);
        }
    }
    // Reported without leaving the function, so the run still finishes and the test can list
    // everything that went wrong.
    if (const int was = l.state[item]; was != FREE) {
        wrong(l, std::string("an item begun while ") + state_name(was) + at);
    }
    SLOT& s = l.slot(item);
    // Only release_item empties a slot, so a different owner here means that an item not yet
    // released would lose its data.
    if (s.owner != NONE && s.owner != item) {
        wrong(l, "an item begun in the slot of item " + std::to_string(s.owner) + ", " +
                     state_name(l.state[s.owner]) + at);
    }
    if (l.serial && l.serial_next != item) {
        wrong(l, "a serial item begun out of its turn" + at);
    }
    raise_most(l.in_flight_most, ++l.in_flight);
    // The slot is cleared only for a new item. One that was reset or has more passes to do keeps
    // its pos and goes on from there.
    if (s.owner != item) {
        s = SLOT{};
        s.owner = item;
    }
    // These marks and the BEGUN state must stand before anything below can throw, because
    // reset_item needs both to undo the begin.
    s.begun_at = s.pos;
    s.out_at = s.out.size();
    s.cursor_at = l.cursor;
    l.state[item] = BEGUN;
    // The exchange stands last in the condition, so the single failure is not used up by the
    // caller or by item 0.
    if (l.short_of == WORKER_BEGIN && !on_caller(l) && item >= 1 && l.armed.exchange(false)) {
        {
            const std::lock_guard<std::mutex> hold(l.lock);
            l.left.insert(std::this_thread::get_id());
            l.thrown_item = item;
        }
        ++l.thrown;
        throw std::bad_alloc(); // midway: the item is begun
    }
    // False tells the pipeline that the item is already over, so no step may follow. Item 12, if
    // known, gives "#12;".
    if (known(item) && s.pos == 0) {
        s.out = "#" + std::to_string(item) + ";";
        finish(l, item);
        return false;
    }
    return true;
}

// step_item calls this before it changes the slot, so the throw leaves whole steps behind and
// reset_item can cut them off.
void maybe_short(LOAD& l, std::size_t item, std::size_t pos, bool caller) {
    bool fail = false;
    switch (l.short_of) {
    case WORKER_ONCE:
        // At least one step is done by then, so giving the item back has something to undo.
        fail = !caller && pos >= 1 && l.armed.exchange(false);
        break;
    case WORKER_EVERY_STEP:
        fail = !caller;
        break;
    case CALLER_ONCE:
        // Tied to one item and to its second step, so the test knows in advance where the caller
        // fails.
        fail = caller && item == l.short_item && pos == 1 && l.armed.exchange(false);
        break;
    default:
        break;
    }
    if (fail) {
        {
            const std::lock_guard<std::mutex> hold(l.lock);
            if (!caller) {
                l.left.insert(std::this_thread::get_id());
            }
            l.thrown_item = item;
        }
        ++l.thrown;
        throw std::bad_alloc();
    }
}

// Both the source and this target are volatile, so the compiler must keep the read even though
// nobody uses the byte.
volatile unsigned char fault_sink;

bool step_item(void* context, void* own, std::size_t item) {
    LOAD& l = *static_cast<LOAD*>(context);
    visit(l, own, "step");
    const std::string at = " (item " + std::to_string(item) + ")";
    if (const int was = l.state[item]; was != BEGUN) {
        wrong(l, std::string("a step of an item ") + state_name(was) + at);
    }
    if (known(item)) {
        wrong(l, "a step of an item whose begin said there is nothing to do" + at);
    }
    SLOT& s = l.slot(item);
    const bool caller = on_caller(l);
    // The failures come before the step's own work: neither out, pos nor the cursor has moved when
    // the exception or the fault leaves this function.
    maybe_short(l, item, s.pos, caller);
    if (item == l.fault_item && s.pos == l.fault_step) {
        {
            const std::lock_guard<std::mutex> hold(l.lock);
            // Noted before the read, because the read is where this step breaks off.
            l.fault_thread = std::this_thread::get_id();
        }
        fault_sink = *l.fault_at; // the file shrank under this read
    }
    // Each visit sleeps a millisecond and makes no progress until the caller has begun an item.
    // After 10000 visits, about ten seconds, the item goes on anyway, so that a caller that waits
    // instead of helping fails the test and does not hang it.
    if (!caller && item == l.slow_item && l.caller_begins == 0 && ++l.slow_visits < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
    // False means more to do, so a worker stays in this item until the run stops it between two
    // steps. The caller is exempt and can still finish the same item.
    if (!caller && item >= l.endless_from) {
        ++l.endless_visits;
        return false;
    }
    s.out += l.serial ? record_byte(l.cursor++) : byte_of(item, s.pos);
    ++s.pos;
    const std::size_t steps = steps_of(l, item);
    // An item of 12 steps with a chunk of 5 stops at 5, 10 and 12, with more true, true and false.
    // One of 10 steps stops at 5 and 10, and the second stop already says there is no more.
    if (s.pos == steps || (l.chunk != 0 && s.pos - s.begun_at == l.chunk)) {
        // Set before finish, since the caller may look at the slot once the item is over.
        s.more = s.pos < steps;
        finish(l, item);
        return true;
    }
    return false;
}

// Called in place of the rest of the step that hit the fault. It ends the item through finish like
// a normal last step, so the caller takes it in its turn and finds the mark and the letters
// written so far.
void faulted_item(void* context, std::size_t item, const char* file) {
    LOAD& l = *static_cast<LOAD*>(context);
    {
        const std::lock_guard<std::mutex> hold(l.lock);
        l.faults.emplace_back(item, file != nullptr ? file : "(none)");
        if (l.state[item] != BEGUN) {
            l.wrongs.push_back("a fault marked on an item not begun");
        }
    }
    l.slot(item).fault = true;
    finish(l, item);
}

// Undoes the last begin so that the item can be worked again with the same result. It accepts
// items begun or over; a free item has nothing to undo, and a taken one is in the caller's hands.
void reset_item(void* context, std::size_t item) {
    LOAD& l = *static_cast<LOAD*>(context);
    const std::string at = " (item " + std::to_string(item) + ")";
    SLOT& s = l.slot(item);
    if (s.owner != item) {
        wrong(l, "a reset of an item its slot does not hold" + at);
        return;
    }
    const int was = l.state[item];
    if (was != BEGUN && was != OVER) {
        wrong(l, std::string("a reset of an item ") + state_name(was) + at);
        return;
    }
    // With item 9 the highest taken and a window of 2, items up to 6 may be let go, while item 7
    // is still near enough to be kept. An item that is only begun must not be reset at all in
    // these tests.
    if (l.resets_only_passed && (was != OVER || item + l.window >= l.taken_mark)) {
        wrong(l, "a reset of an item the caller did not pass by" + at);
    }
    // The reverse of what finish or begin_item counted: bytes in held once the item was over,
    // otherwise one item in flight.
    if (was == OVER) {
        l.held -= static_cast<long>(s.out.size());
    } else {
        --l.in_flight;
    }
    s.pos = s.begun_at;
    s.out.resize(s.out_at);
    s.more = false;
    s.fault = false;
    // Of several items reset in a row, the last one decides where the walk stands, so they must
    // come from the highest down. Resetting item 12 and then 13 would leave the cursor at the
    // start of 13 and skip the records of 12.
    if (l.serial) {
        // The walk goes back to where this item began: it is the next one.
        l.cursor = s.cursor_at;
        l.serial_next = item;
    }
    l.by_worker[item] = false;
    ++l.resets[item];
    // Comes last, so whoever sees the item free finds its slot already put back.
    l.state[item] = FREE;
}

std::size_t weight_of(void* context, std::size_t item) {
    LOAD& l = *static_cast<LOAD*>(context);
    // Before an item is over its out may still grow on another thread, so its size would mean
    // nothing. The result is measured in the same bytes as held, which lets a test compare the
    // two.
    if (l.state[item] != OVER) {
        wrong(l, "the weight of an item not over (item " + std::to_string(item) + ")");
    }
    return l.slot(item).out.size();
}

// The run keeps a pointer to the LOAD, which therefore has to be declared before the RUN and live
// longer. Without with_own the two state callbacks stay as WORK sets them by default.
pipeline::WORK work_of(LOAD& l) {
    pipeline::WORK w;
    w.context = &l;
    w.side = l.side;
    w.serial = l.serial;
    w.helping = l.helping;
    if (l.with_own) {
        w.make_own = make_own;
        w.drop_own = drop_own;
    }
    w.begin = begin_item;
    w.step = step_item;
    w.faulted = faulted_item;
    w.reset = reset_item;
    w.weight = weight_of;
    return w;
}

// The caller's side: each call marks first what it allows the workers.
void offer_upto(LOAD& l, pipeline::RUN& run, std::size_t upto, bool start = true,
                bool all = false) {
    // Raised before the offer, because a worker may begin one of the new items before offer
    // returns, and begin_item would then report it as not offered.
    raise_most(l.offered_mark, upto);
    pipeline::offer(run, upto, start, all);
}

void take_item(LOAD& l, pipeline::RUN& run, std::size_t item) {
    // The mark goes up first for the same reason: the take moves the window, and workers may use
    // the wider one at once.
    raise_most(l.taken_mark, item);
    l.released[item] = false;
    pipeline::take(run, item);
}

// The result of the item taken, handed over.
std::string taken(LOAD& l, std::size_t item) {
    const std::string at = " (item " + std::to_string(item) + ")";
    SLOT& s = l.slot(item);
    // A take must not return before the item is over. From here on the result counts as the
    // caller's and no longer as held.
    if (const int was = l.state[item]; was != OVER) {
        wrong(l, std::string("take returned with the item ") + state_name(was) + at);
    }
    if (s.owner != item) {
        wrong(l, "take returned with the slot holding another item" + at);
        return {};
    }
    l.held -= static_cast<long>(s.out.size());
    l.state[item] = TAKEN;
    // A copy, so the slot keeps its out until release_item clears it or a test does so for the
    // next pass.
    return s.out;
}

void release_item(LOAD& l, pipeline::RUN& run, std::size_t item) {
    // The slot and the marks are cleared before the pipeline hears of the release, because the
    // next item of this slot may begin on a worker at once.
    l.slot(item) = SLOT{};
    l.by_worker[item] = false;
    l.state[item] = FREE;
    l.released[item] = true;
    pipeline::release(run, item);
}

// Lets the workers run ahead for a moment: if nothing held them back, they
// would go beyond the bounds now.
void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Waits for what a worker is to do, at most ten seconds.
template <class DONE> bool wait_for(DONE done) {
    // The condition is asked once more after the loop, so one that comes true during the last
    // sleep still counts.
    for (int i = 0; i < 10000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Works all items one after the other with a cursor of its own and reads only the settings, so it
// may be called before or after the run. Known items use up no records and leave the cursor where
// it is.
std::vector<std::string> expected(const LOAD& l) {
    std::vector<std::string> e(l.items);
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < l.items; ++i) {
        if (known(i)) {
            e[i] = "#" + std::to_string(i) + ";";
            continue;
        }
        for (std::size_t s = 0; s < steps_of(l, i); ++s) {
            e[i] += l.serial ? record_byte(cursor++) : byte_of(i, s);
        }
    }
    return e;
}

// The first item from `from` on that has at least `steps` steps.
std::size_t long_item(const LOAD& l, std::size_t from, std::size_t steps) {
    // steps must not exceed steps_most, or the search has no end, and the item found is not
    // checked against the number of items. From 0 with 2 steps asked for, item 0 is passed over,
    // as it has just one step.
    std::size_t i = from;
    while (known(i) || steps_of(l, i) < steps) {
        ++i;
    }
    return i;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += "\n  " + line;
    }
    return all;
}

void expect_same(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    ASSERT_EQ(got.size(), want.size());
    std::size_t differ = 0, first = NONE;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            ++differ;
            first = std::min(first, i);
        }
    }
    // The message is built only when the check fails, so got[first] is not read while first is
    // still NONE.
    EXPECT_EQ(differ, 0u) << "first at item " << first << ": \"" << got[first] << "\" instead of \""
                          << want[first] << "\"";
}

// Nothing the work saw was wrong, and every state made was dropped.
void expect_sound(LOAD& l) {
    // To be called after the run's scope has ended: until then the caller's own state may be live,
    // and workers may still add to the lists read here without the lock. This is why the tests put
    // the RUN in a block of its own.
    EXPECT_TRUE(l.wrongs.empty()) << listed(l.wrongs);
    EXPECT_TRUE(l.owns.empty()) << l.owns.size() << " states not dropped";
}

// The caller's loop: offers as far as the slots allow, takes every item in
// its turn, releases it and offers the next.
std::vector<std::string> run_in_order(LOAD& l, int threads, const pipeline::BOUNDS& b) {
    std::vector<std::string> got(l.items);
    pipeline::RUN run(work_of(l), threads, b);
    // With 4 slots the first offer covers items 0 to 3. Once item 0 is released the offer goes up
    // to 5, and the new item 4 takes the slot that item 0 has just left.
    offer_upto(l, run, std::min(l.items, b.slots));
    EXPECT_LE(pipeline::workers(run), static_cast<std::size_t>(threads));
    for (std::size_t i = 0; i < l.items; ++i) {
        // Once at the start and once halfway, the workers get time to overstep the window or the
        // held bytes if nothing stops them.
        if (threads > 0 && (i == 0 || i == l.items / 2)) {
            pause();
        }
        take_item(l, run, i);
        got[i] = taken(l, i);
        release_item(l, run, i);
        // After the release, not before: the item newly offered shares the slot of the one just
        // released.
        offer_upto(l, run, std::min(l.items, i + 1 + b.slots));
    }
    return got;
}

// ---------------------------------------------------------------------------
// Taken in order: the results of one thread, within the bounds.

struct BOUNDSCASE {
    const char* name;
    pipeline::BOUNDS bounds;
};

// The numbers are slots, window and held_max, where SIZE_MAX sets no limit on the bytes. With one
// slot each item waits for the release of the one before it; with a window of 32 over 8 slots it
// is the offers that hold the workers back.
const BOUNDSCASE BOUNDSCASES[] = {
    {"one slot", {1, 1, SIZE_MAX}},
    {"small", {4, 2, SIZE_MAX}},
    {"held back", {64, 64, 40}},
    {"large", {64, 64, SIZE_MAX}},
    {"window beyond the slots", {8, 32, SIZE_MAX}},
};

using INORDER = std::tuple<int, std::size_t, bool, BOUNDSCASE>;

class InOrder : public ::testing::TestWithParam<INORDER> {};

TEST_P(InOrder, GivesTheResultsOfOneThread) {
    const auto& [threads, side, serial, bc] = GetParam();
    LOAD l(300, bc.bounds.slots);
    l.side = side;
    l.serial = serial;
    l.window = bc.bounds.window;
    const std::vector<std::string> got = run_in_order(l, threads, bc.bounds);
    expect_same(got, expected(l));
    expect_sound(l);
    if (threads == 0) {
        EXPECT_EQ(l.worker_begins, 0u) << "the caller alone";
    }
    // Even when eight items may be worked side by side, as the serial items share one cursor.
    if (serial) {
        EXPECT_LE(l.in_flight_most, 1) << "serial items worked at once";
    }
    if (bc.bounds.held_max != SIZE_MAX) {
        // Each thread may have taken up side items while just less than
        // held_max was held, and one more is in the caller's hands.
        const long most = 24;
        // For 3 threads and 2 items side by side with held_max 40 this gives 40 + (5 * 2 + 1) * 24
        // = 304 bytes. The 24 is the default of steps_most, and the short results of known items
        // stay below it.
        const long bound = static_cast<long>(bc.bounds.held_max) +
                           ((threads + 2) * static_cast<long>(side) + 1) * most;
        EXPECT_LT(l.held_most, bound);
    }
}

std::string inorder_name(const ::testing::TestParamInfo<INORDER>& info) {
    const auto& [threads, side, serial, bc] = info.param;
    return "threads" + std::to_string(threads) + "_side" + std::to_string(side) +
           (serial ? "_serial_" : "_") + e2e::case_name(bc.name);
}

// Each combination of thread count, side, serial or not and bounds is one test, 4 * 3 * 2 * 5 =
// 120 in all. Zero threads leaves all the work to the caller.
INSTANTIATE_TEST_SUITE_P(Pipeline, InOrder,
                         ::testing::Combine(::testing::Values(0, 1, 3, 8),
                                            ::testing::Values<std::size_t>(1, 2, 8),
                                            ::testing::Bool(), ::testing::ValuesIn(BOUNDSCASES)),
                         inorder_name);

// ---------------------------------------------------------------------------
// Taken in any order, as the chain's lanes are: items passed by and taken
// later, items released and taken again, items never taken.

std::vector<std::size_t> any_order(std::size_t n) {
    std::vector<std::size_t> order;
    for (std::size_t b = 0; b + 8 <= n; b += 8) {
        // From each block of eight, 5 and 6 are taken before 2 and 3, which are passed by and
        // fetched later, while 4 and 7 are not taken at all. The second block gives 8, 9, 13, 14,
        // 10, 11 and then item 1 once more.
        for (const std::size_t k : {0, 1, 5, 6, 2, 3}) {
            order.push_back(b + k);
        }
        if (b >= 8) {
            order.push_back(b - 7); // released before
        }
    }
    return order;
}

using ANYORDER = std::tuple<int, std::size_t, std::size_t>;

std::string anyorder_name(const ::testing::TestParamInfo<ANYORDER>& info) {
    const auto& [threads, side, window] = info.param;
    return "threads" + std::to_string(threads) + "_side" + std::to_string(side) + "_window" +
           std::to_string(window);
}

class AnyOrder : public ::testing::TestWithParam<ANYORDER> {};

TEST_P(AnyOrder, EachItemTakenHasItsResult) {
    const auto& [threads, side, window] = GetParam();
    const std::size_t n = 48;
    // One slot for each item, so all can be offered at once and going back does not collide with a
    // later item.
    LOAD l(n, n);
    l.side = side;
    l.window = window;
    // Nothing runs short in this test and the caller does not go on alone, so being passed by is
    // the only reason left for a reset.
    l.resets_only_passed = true;
    const std::vector<std::string> want = expected(l);
    {
        pipeline::RUN run(work_of(l), threads, {n, window, SIZE_MAX});
        offer_upto(l, run, n);
        for (const std::size_t item : any_order(n)) {
            // Item 5 follows item 1, so the pause comes just before a jump, when the workers have
            // had time to fill the window that the jump leaves behind.
            if (threads > 0 && item % 16 == 5) {
                pause();
            }
            take_item(l, run, item);
            EXPECT_EQ(taken(l, item), want[item]) << "item " << item;
            release_item(l, run, item);
        }
    }
    expect_sound(l);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, AnyOrder,
                         ::testing::Combine(::testing::Values(0, 3),
                                            ::testing::Values<std::size_t>(1, 4),
                                            ::testing::Values<std::size_t>(1, 3)),
                         anyorder_name);

// The caller alone works the item it takes and the free ones after it, side
// by side.
TEST(PipelineTake, TheCallerWorksTheFreeItemsNextToIt) {
    const std::size_t n = 16;
    LOAD l(n, n);
    l.side = 4;
    // As wide as the run, so that only side limits how many items are worked together.
    l.window = n;
    const std::vector<std::string> want = expected(l);
    {
        pipeline::RUN run(work_of(l), 0, {n, n, SIZE_MAX});
        offer_upto(l, run, n);
        take_item(l, run, 0);
        EXPECT_EQ(taken(l, 0), want[0]);
        for (std::size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(l.state[i], OVER) << "item " << i << " worked beside item 0";
        }
        // Four side by side means items 0 to 3; the fifth must not be touched by the first take.
        EXPECT_EQ(l.state[4], FREE);
        release_item(l, run, 0);
        for (std::size_t i = 1; i < n; ++i) {
            take_item(l, run, i);
            EXPECT_EQ(taken(l, i), want[i]);
            release_item(l, run, i);
        }
    }
    expect_sound(l);
}

// An item over that the caller passes by by more than the window is let go,
// and worked again when it is taken; a released item taken again is worked
// again.
TEST(PipelineTake, WhatThePassedByIsLetGo) {
    const std::size_t n = 16;
    LOAD l(n, n);
    l.window = 2;
    l.resets_only_passed = true;
    const std::vector<std::string> want = expected(l);
    {
        pipeline::RUN run(work_of(l), 1, {n, 2, SIZE_MAX});
        offer_upto(l, run, n);
        take_item(l, run, 0);
        EXPECT_EQ(taken(l, 0), want[0]);
        release_item(l, run, 0);
        // Item 1 has to be finished before the jump, otherwise there would be no result to let go
        // and the check on resets would prove nothing.
        if (!wait_for([&] { return l.state[1] == OVER; })) {
            GTEST_SKIP() << "no worker took up item 1";
        }
        // Item 1 lies more than the window behind now, since 1 + 2 is less than 9.
        take_item(l, run, 9);
        EXPECT_EQ(taken(l, 9), want[9]);
        EXPECT_GE(l.resets[1], 1) << "item 1 passed by";
        EXPECT_EQ(l.resets[0], 0) << "released, not passed by";
        release_item(l, run, 9);
        take_item(l, run, 1);
        EXPECT_EQ(taken(l, 1), want[1]) << "worked again";
        release_item(l, run, 1);
        take_item(l, run, 0);
        EXPECT_EQ(taken(l, 0), want[0]) << "taken again after its release";
        release_item(l, run, 0);
    }
    expect_sound(l);
}

// A helping caller, at an item a worker holds, works the free items after
// it meanwhile. The worker's item here is over only once the caller has
// begun one (or after ten seconds).
TEST(PipelineTake, AHelpingCallerWorksTheItemsAfterABusyOne) {
    const std::size_t n = 16;
    LOAD l(n, n);
    l.window = n;
    l.helping = true;
    // Never item 0, which has a single step, so the caller has another item to take before it
    // comes to the busy one.
    l.slow_item = long_item(l, 0, 2);
    const std::vector<std::string> want = expected(l);
    std::vector<std::string> got(n);
    {
        pipeline::RUN run(work_of(l), 1, {n, n, SIZE_MAX});
        offer_upto(l, run, n);
        // The caller takes nothing until a worker has the item, as it might otherwise work it
        // itself.
        if (!wait_for([&] { return l.by_worker[l.slow_item].load(); })) {
            GTEST_SKIP() << "no worker took up the item";
        }
        for (std::size_t i = 0; i < n; ++i) {
            take_item(l, run, i);
            if (i == l.slow_item) {
                EXPECT_GT(l.caller_begins, 0u) << "the caller waited";
                // Fewer than 10000 visits show that the item ended because the caller began
                // another, not because the wait ran out.
                EXPECT_LT(l.slow_visits, 10000);
            }
            got[i] = taken(l, i);
            release_item(l, run, i);
        }
    }
    expect_same(got, want);
    expect_sound(l);
}

// ---------------------------------------------------------------------------
// Worked in passes: a taken item with more to do goes back and goes on from
// where it stands.

using THREADSSIDE = std::tuple<int, std::size_t>;

std::string threads_side_name(const ::testing::TestParamInfo<THREADSSIDE>& info) {
    const auto& [threads, side] = info.param;
    return "threads" + std::to_string(threads) + "_side" + std::to_string(side);
}

class Again : public ::testing::TestWithParam<THREADSSIDE> {};

TEST_P(Again, AnItemWorkedInPassesGoesOnWhereItStood) {
    const auto& [threads, side] = GetParam();
    const std::size_t n = 80, slots = 8;
    LOAD l(n, slots);
    l.side = side;
    l.window = 4;
    l.steps_most = 40;
    // An item of 23 steps is taken five times, for 5, 5, 5, 5 and 3 letters, and goes back four
    // times in between.
    l.chunk = 5;
    std::vector<std::string> got(n);
    std::size_t passes = 0;
    {
        pipeline::RUN run(work_of(l), threads, {slots, 4, SIZE_MAX});
        offer_upto(l, run, slots);
        for (std::size_t i = 0; i < n; ++i) {
            take_item(l, run, i);
            got[i] = taken(l, i);
            while (l.slot(i).more) {
                ++passes;
                // The letters are already copied into got, so the next take brings only new ones.
                // pos stays in the slot, which is why the item is not released here: that would
                // start it from the beginning.
                l.slot(i).out.clear();
                // Set before again, since a worker may begin the item as soon as it is given back.
                l.state[i] = FREE;
                pipeline::again(run, i);
                take_item(l, run, i);
                got[i] += taken(l, i);
            }
            release_item(l, run, i);
            offer_upto(l, run, std::min(n, i + 1 + slots));
        }
    }
    // Makes sure that enough items really went back, as the results would also match if each were
    // done in one pass.
    EXPECT_GT(passes, n / 2);
    expect_same(got, expected(l));
    expect_sound(l);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, Again,
                         ::testing::Combine(::testing::Values(0, 3),
                                            ::testing::Values<std::size_t>(1, 4)),
                         threads_side_name);

// ---------------------------------------------------------------------------
// A step that reads a mapped file that shrank: that item alone is over and
// marked, on whichever thread worked it.

struct FAULTCASE {
    const char* name;
    int threads;
    std::size_t side;
    bool on_worker;
};

void PrintTo(const FAULTCASE& c, std::ostream* os) {
    *os << c.name;
}

class Faulted : public ::testing::TestWithParam<FAULTCASE> {};

TEST_P(Faulted, OnlyTheItemThatReadIsMarked) {
    const FAULTCASE& c = GetParam();
    e2e::TempDir dir;
    const std::string path = dir.file("FILES.KOB");
    const std::size_t size = 1 << 16;
    e2e::write_file(path, std::string(size, 'f'));
    files::MappedFile f;
    ASSERT_EQ(files::open_mapped(f, path), 0);
    // The mapping keeps its length but has no file behind it any more, so reading through it
    // raises a bus error instead of returning data.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);

    const std::size_t n = 40, slots = 16;
    LOAD l(n, slots);
    l.side = c.side;
    l.window = slots;
    // At least three steps, so that the read at the step with index 2 is reached.
    l.fault_item = long_item(l, 7, 3);
    l.fault_step = 2;
    l.fault_at = f.data + size - 1;
    std::vector<std::string> got(n);
    {
        pipeline::RUN run(work_of(l), c.threads, {slots, slots, SIZE_MAX});
        offer_upto(l, run, slots);
        // For the worker cases the item must be in a worker's hands before the caller starts, or
        // the caller might meet the fault itself.
        if (c.on_worker && !wait_for([&] { return l.by_worker[l.fault_item].load(); })) {
            GTEST_SKIP() << "no worker took up the item";
        }
        for (std::size_t i = 0; i < n; ++i) {
            take_item(l, run, i);
            got[i] = taken(l, i);
            EXPECT_EQ(l.slot(i).fault, i == l.fault_item) << "item " << i;
            release_item(l, run, i);
            offer_upto(l, run, std::min(n, i + 1 + slots));
        }
    }
    files::close_mapped(f);
    ASSERT_EQ(l.faults.size(), 1u);
    EXPECT_EQ(l.faults[0].first, l.fault_item);
    // The mapping was opened by its full path, yet the name handed to faulted_item is the bare
    // file name.
    EXPECT_EQ(l.faults[0].second, "FILES.KOB");
    EXPECT_EQ(l.fault_thread == l.caller, !c.on_worker) << "the thread that met the fault";
    std::vector<std::string> want = expected(l);
    // Two steps were done before the faulting read, so two letters remain of the item.
    want[l.fault_item].resize(l.fault_step); // what it held at the read
    expect_same(got, want);
    expect_sound(l);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, Faulted,
                         ::testing::Values(FAULTCASE{"on a worker", 3, 1, true},
                                           FAULTCASE{"on a worker side by side", 3, 4, true},
                                           FAULTCASE{"on the caller", 0, 1, false},
                                           FAULTCASE{"on the caller side by side", 0, 4, false}),
                         e2e::ByName{});

// ---------------------------------------------------------------------------
// Short of memory.

struct SHORTCASE {
    const char* name;
    SHORT short_of;
    int threads;
    std::size_t side;
};

void PrintTo(const SHORTCASE& c, std::ostream* os) {
    *os << c.name;
}

class WorkerShort : public ::testing::TestWithParam<SHORTCASE> {};

// A worker that cannot get memory gives its items back and leaves; the
// others and the caller do its work.
TEST_P(WorkerShort, GivesItsItemsBackAndTheResultsStay) {
    const SHORTCASE& c = GetParam();
    const std::size_t n = 200, slots = 16;
    LOAD l(n, slots);
    l.side = c.side;
    l.window = 8;
    l.short_of = c.short_of;
    std::vector<std::string> got(n);
    {
        pipeline::RUN run(work_of(l), c.threads, {slots, 8, SIZE_MAX});
        offer_upto(l, run, slots);
        // The caller waits for the first failure before it takes anything; it could otherwise
        // finish the work before a worker ran short.
        if (!wait_for([&] { return l.thrown > 0; })) {
            GTEST_SKIP() << "no worker ran (" << pipeline::workers(run) << " started)";
        }
        for (std::size_t i = 0; i < n; ++i) {
            take_item(l, run, i);
            got[i] = taken(l, i);
            release_item(l, run, i);
            offer_upto(l, run, std::min(n, i + 1 + slots));
        }
    }
    // In these two cases the flag allows one throw, so exactly one worker leaves and the item it
    // failed on must have been reset.
    if (c.short_of == WORKER_ONCE || c.short_of == WORKER_BEGIN) {
        EXPECT_EQ(l.thrown, 1);
        ASSERT_NE(l.thrown_item, NONE);
        EXPECT_GE(l.resets[l.thrown_item], 1) << "item " << l.thrown_item << " given back";
    }
    if (c.short_of == WORKER_OWN) {
        // A worker makes its state before it begins an item, so one that fails there has nothing
        // to give back.
        EXPECT_EQ(l.worker_begins, 0u) << "a worker without its state worked";
    }
    expect_same(got, expected(l));
    expect_sound(l);
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, WorkerShort,
    ::testing::Values(SHORTCASE{"once one worker", WORKER_ONCE, 1, 1},
                      SHORTCASE{"once of three", WORKER_ONCE, 3, 1},
                      SHORTCASE{"once of three side by side", WORKER_ONCE, 3, 4},
                      SHORTCASE{"at every step", WORKER_EVERY_STEP, 3, 1},
                      SHORTCASE{"at every step side by side", WORKER_EVERY_STEP, 3, 4},
                      SHORTCASE{"making its state", WORKER_OWN, 3, 2},
                      SHORTCASE{"beginning an item", WORKER_BEGIN, 3, 1},
                      SHORTCASE{"beginning an item side by side", WORKER_BEGIN, 3, 4},
                      SHORTCASE{"beginning an item one worker side by side", WORKER_BEGIN, 1, 4}),
    e2e::ByName{});

class CallerShort : public ::testing::TestWithParam<std::size_t> {};

// The caller's own shortage goes on to it, with the items it was working
// given back; taken again, the item is worked from its start.
TEST_P(CallerShort, TheBadAllocGoesOnWithTheItemsGivenBack) {
    const std::size_t side = GetParam();
    const std::size_t n = 30;
    LOAD l(n, n);
    l.side = side;
    l.window = n;
    l.short_of = CALLER_ONCE;
    // Two steps at least, because the failure strikes with one step done.
    l.short_item = long_item(l, 5, 2);
    std::vector<std::string> got(n);
    int shorts = 0;
    {
        pipeline::RUN run(work_of(l), 0, {n, n, SIZE_MAX});
        offer_upto(l, run, n);
        for (std::size_t i = 0; i < n; ++i) {
            bool short_here = false;
            try {
                take_item(l, run, i);
            } catch (const std::bad_alloc&) {
                short_here = true;
            }
            if (short_here) {
                ++shorts;
                for (std::size_t j = 0; j < n; ++j) {
                    // Also holds for the items worked beside the failing one: each is either
                    // finished or put back.
                    EXPECT_NE(l.state[j], BEGUN) << "item " << j << " left half done";
                }
                ASSERT_NE(l.thrown_item, NONE);
                EXPECT_EQ(l.resets[l.thrown_item], 1);
                EXPECT_EQ(l.state[l.thrown_item], FREE);
                // The flag is spent, so this take goes through. With four side by side the item
                // that failed may be a later one than i, and it is then worked again in its own
                // turn or beside this one.
                take_item(l, run, i);
            }
            got[i] = taken(l, i);
            release_item(l, run, i);
        }
    }
    EXPECT_EQ(shorts, 1);
    EXPECT_EQ(l.thrown, 1);
    expect_same(got, expected(l));
    expect_sound(l);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, CallerShort, ::testing::Values<std::size_t>(1, 4),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "side" + std::to_string(info.param);
                         });

// ---------------------------------------------------------------------------
// The caller goes on alone.

class Alone : public ::testing::TestWithParam<THREADSSIDE> {};

TEST_P(Alone, StopsTheWorkersAndGivesBackWhatTheyHeld) {
    const auto& [threads, side] = GetParam();
    const std::size_t n = 120, slots = 32, first = 10;
    LOAD l(n, slots);
    l.side = side;
    l.window = slots;
    std::vector<std::string> got(n);
    {
        pipeline::RUN run(work_of(l), threads, {slots, slots, SIZE_MAX});
        offer_upto(l, run, slots);
        for (std::size_t i = 0; i < first; ++i) {
            take_item(l, run, i);
            got[i] = taken(l, i);
            release_item(l, run, i);
            offer_upto(l, run, std::min(n, i + 1 + slots));
        }
        // Some offered item must be in a worker's hands, or alone would have nothing to give back.
        // After ten rounds the offers reach item 41, the last one looked at here.
        if (!wait_for([&] {
                for (std::size_t j = first; j < first + slots; ++j) {
                    if (l.by_worker[j]) {
                        return true;
                    }
                }
                return false;
            })) {
            GTEST_SKIP() << "no worker took up an item";
        }
        pipeline::alone(run);
        EXPECT_EQ(pipeline::workers(run), 0u);
        // Set only after alone has returned, as the workers may still be visiting until then. From
        // here on a visit by a worker is reported, also if one of the later offers were to start
        // workers again.
        l.callers_only = true;
        for (std::size_t j = first; j < n; ++j) {
            // The mark is cleared only by a reset or a release, so one still set means that a
            // worker's item was left as it was, whether half done or over.
            if (l.by_worker[j]) {
                ADD_FAILURE() << "item " << j << " left " << state_name(l.state[j])
                              << " by a worker, not reset";
            }
        }
        for (std::size_t i = first; i < n; ++i) {
            take_item(l, run, i);
            got[i] = taken(l, i);
            release_item(l, run, i);
            offer_upto(l, run, std::min(n, i + 1 + slots));
        }
    }
    expect_same(got, expected(l));
    expect_sound(l);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, Alone,
                         ::testing::Combine(::testing::Values(1, 3, 8),
                                            ::testing::Values<std::size_t>(1, 4)),
                         threads_side_name);

// Serial items a worker made ahead, reset when the caller goes on alone: the
// walk they share goes back to where the first of them began, whatever
// slots they lie in.
TEST(PipelineAlone, ASerialRunGoesBackToTheFirstItemNotTaken) {
    const std::size_t n = 60, slots = 16, first = 12;
    LOAD l(n, slots);
    l.serial = true;
    l.window = slots;
    std::vector<std::string> got(n);
    {
        pipeline::RUN run(work_of(l), 1, {slots, slots, SIZE_MAX});
        offer_upto(l, run, slots);
        for (std::size_t i = 0; i < first; ++i) {
            take_item(l, run, i);
            got[i] = taken(l, i);
            release_item(l, run, i);
            offer_upto(l, run, std::min(n, i + 1 + slots));
        }
        // Made ahead across the end of the slots and round to their start.
        if (!wait_for([&] { return l.state[first + slots - 2] == OVER; })) {
            GTEST_SKIP() << "no worker made the items ahead";
        }
        // The worker has made items 12 to 26, which lie in slots 12 to 15 and then 0 to 10. Going
        // through the slots by number would reset item 16 before item 12 and leave the cursor in
        // the wrong place, so the order must follow the items.
        pipeline::alone(run);
        l.callers_only = true;
        for (std::size_t i = first; i < n; ++i) {
            take_item(l, run, i);
            got[i] = taken(l, i);
            release_item(l, run, i);
            offer_upto(l, run, std::min(n, i + 1 + slots));
        }
    }
    expect_same(got, expected(l));
    expect_sound(l);
}

// ---------------------------------------------------------------------------
// The end of a run joins its workers, however the scope is left, and stops
// them in the midst of items that would never end.

struct ENDCASE {
    const char* name;
    int threads;
    bool by_exception;
};

void PrintTo(const ENDCASE& c, std::ostream* os) {
    *os << c.name;
}

class RunEnd : public ::testing::TestWithParam<ENDCASE> {};

// Leaves the run after a few items, while workers are inside endless ones.
// false: no worker took one up.
bool leave_early(LOAD& l, int threads, bool by_exception) {
    // Both ways out of this function destroy the run: the return and the unwinding of the
    // exception. Items 0 to 2 are below endless_from, so workers can finish them.
    pipeline::RUN run(work_of(l), threads, {16, 16, SIZE_MAX});
    offer_upto(l, run, 16);
    for (std::size_t i = 0; i < 3; ++i) {
        take_item(l, run, i);
        taken(l, i);
        release_item(l, run, i);
    }
    // Leaving before a worker is inside an endless item would not show that the end of the run can
    // stop one.
    if (!wait_for([&] { return l.endless_visits > 0; })) {
        return false;
    }
    if (by_exception) {
        throw std::runtime_error("leaving");
    }
    return true;
}

TEST_P(RunEnd, JoinsTheWorkersOnTheWayOut) {
    const ENDCASE& c = GetParam();
    LOAD l(16, 16);
    l.window = 16;
    l.endless_from = 4;
    bool worked = false, thrown = false;
    try {
        worked = leave_early(l, c.threads, c.by_exception);
    } catch (const std::runtime_error&) {
        // The exception is thrown only after a worker was seen in an endless item, so worked is
        // true as well.
        worked = thrown = true;
    }
    EXPECT_EQ(thrown, c.by_exception);
    if (!worked) {
        GTEST_SKIP() << "no worker took up an item";
    }
    EXPECT_GT(l.worker_threads, 0);
    // A thread counts as ended only when its thread-local objects go, so equal numbers show that
    // the workers were joined and not merely told to stop.
    EXPECT_EQ(l.worker_threads_ended, l.worker_threads) << "workers still running";
    expect_sound(l);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, RunEnd,
                         ::testing::Values(ENDCASE{"exception one worker", 1, true},
                                           ENDCASE{"exception three workers", 3, true},
                                           ENDCASE{"exception eight workers", 8, true},
                                           ENDCASE{"early end one worker", 1, false},
                                           ENDCASE{"early end eight workers", 8, false}),
                         e2e::ByName{});

// The program's end while a run lives stops and joins its workers before
// the end's other work (routines registered earlier run later); a run that
// is over is no longer called.
void report_workers(void* context) {
    // Runs during the program's end, with the LOAD still alive in end_program. The line goes
    // straight to standard error, where the death test reads it.
    const LOAD& l = *static_cast<const LOAD*>(context);
    char line[80];
    const int size =
        std::snprintf(line, sizeof line, "workers seen %d, running %d\n", l.worker_threads.load(),
                      l.worker_threads.load() - l.worker_threads_ended.load());
    if (::write(2, line, static_cast<std::size_t>(size)) < 0) {
        // Ends at once with a code that none of the cases expects, so the test fails if the report
        // cannot be written.
        std::_Exit(99);
    }
}

struct ONENDCASE {
    const char* name;
    bool fatal;    // fatal_io, else halt
    bool run_over; // the run ends before the program does
    int code;
};

void PrintTo(const ONENDCASE& c, std::ostream* os) {
    *os << c.name;
}

// Runs in the child process of a death test and leaves it through halt or fatal_io, so the
// destructors of its locals do not run. Workers still alive must be stopped by what the run itself
// registered.
[[noreturn]] void end_program(const ONENDCASE& c) {
    LOAD l(16, 16);
    l.window = 16;
    l.endless_from = c.run_over ? NONE : 4;
    // Registered before the run is made, so it comes after the run's own routine at the end and
    // counts the workers once they should be gone.
    process::on_end(report_workers, &l);
    // Optional, so that one case can end the run before the program does while the other lets it
    // live on.
    std::optional<pipeline::RUN> run;
    run.emplace(work_of(l), 3, pipeline::BOUNDS{16, 16, SIZE_MAX});
    offer_upto(l, *run, 16);
    // The report must show at least one worker. A run that is to finish needs only a thread that
    // has started; the other must have a worker inside an endless item.
    if (!wait_for([&] { return c.run_over ? l.worker_threads > 0 : l.endless_visits > 0; })) {
        std::_Exit(98);
    }
    if (c.run_over) {
        for (std::size_t i = 0; i < 16; ++i) {
            take_item(l, *run, i);
            taken(l, i);
            release_item(l, *run, i);
        }
        run.reset();
    }
    if (c.fatal) {
        process::fatal_io(c.code, "FILES.KOB");
    }
    process::halt(c.code);
}

class OnEnd : public ::testing::TestWithParam<ONENDCASE> {};

TEST_P(OnEnd, TheEndStopsTheRunFirst) {
    const ONENDCASE& c = GetParam();
    EXPECT_EXIT(end_program(c), ::testing::ExitedWithCode(c.code),
                "workers seen [1-9][0-9]*, running 0");
}

INSTANTIATE_TEST_SUITE_P(Pipeline, OnEnd,
                         ::testing::Values(ONENDCASE{"halt while it runs", false, false, 7},
                                           ONENDCASE{"fatal error while it runs", true, false, 101},
                                           ONENDCASE{"halt after it", false, true, 7},
                                           ONENDCASE{"fatal error after it", true, true, 101}),
                         e2e::ByName{});

// ---------------------------------------------------------------------------
// The caller's own state, and the workers' start.

TEST(PipelineOwn, TheCallersStateIsMadeOnceAndUsedByItsTakes) {
    LOAD l(8, 8);
    l.window = 8;
    {
        pipeline::RUN run(work_of(l), 0, {8, 8, SIZE_MAX});
        // Asked for before the first take, so the takes must use this state and not make another.
        void* mine = pipeline::own(run);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(pipeline::own(run), mine);
        offer_upto(l, run, 8);
        for (std::size_t i = 0; i < 8; ++i) {
            take_item(l, run, i);
            taken(l, i);
            release_item(l, run, i);
        }
        EXPECT_EQ(l.caller_own, mine);
        EXPECT_EQ(l.made_on[l.caller], 1);
    }
    expect_sound(l);
}

TEST(PipelineOwn, WithoutMakeOwnThereIsNone) {
    LOAD l(64, 8);
    l.with_own = false;
    l.window = 8;
    std::vector<std::string> got;
    {
        pipeline::RUN run(work_of(l), 3, {8, 8, SIZE_MAX});
        EXPECT_EQ(pipeline::own(run), nullptr);
    }
    // A second run on the same LOAD is possible because the first one offered nothing and left all
    // states free.
    got = run_in_order(l, 3, {8, 8, SIZE_MAX});
    expect_same(got, expected(l));
    expect_sound(l);
}

// Offers that do not ask for workers start none; the first that does may.
TEST(PipelineStart, WorkersStartAtTheFirstOfferThatAsks) {
    const std::size_t n = 64, slots = 8;
    LOAD l(n, slots);
    l.window = slots;
    std::vector<std::string> got(n);
    {
        pipeline::RUN run(work_of(l), 3, {slots, slots, SIZE_MAX});
        l.callers_only = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == n / 2) {
                EXPECT_EQ(pipeline::workers(run), 0u);
                // Lowered before the offer below, which is the first that may start workers.
                l.callers_only = false;
            }
            // For the first 32 items the offer asks for no workers. From the next one on it does,
            // and fewer than three may start.
            offer_upto(l, run, std::min(n, i + slots), i >= n / 2);
            if (i == n / 2) {
                EXPECT_LE(pipeline::workers(run), 3u);
                pause();
            }
            take_item(l, run, i);
            got[i] = taken(l, i);
            release_item(l, run, i);
        }
    }
    expect_same(got, expected(l));
    expect_sound(l);
}

// Once all is offered, a worker that finds nothing left leaves; an item
// given back then is the caller's in its turn.
class AllOffered : public ::testing::TestWithParam<SHORTCASE> {};

TEST_P(AllOffered, TheWorkersLeaveWhenNothingIsLeft) {
    const SHORTCASE& c = GetParam();
    const std::size_t n = 64;
    LOAD l(n, n);
    l.window = n;
    l.side = c.side;
    l.short_of = c.short_of;
    std::vector<std::string> got(n);
    {
        pipeline::RUN run(work_of(l), c.threads, {n, n, SIZE_MAX});
        // The last argument says that no further offer will come, which is what allows an idle
        // worker to leave instead of waiting.
        offer_upto(l, run, n, true, true);
        if (!wait_for([&] {
                return l.worker_threads > 0 && (c.short_of == NOT_SHORT || l.thrown > 0);
            })) {
            GTEST_SKIP() << "no worker ran";
        }
        for (std::size_t i = 0; i < n; ++i) {
            take_item(l, run, i);
            got[i] = taken(l, i);
            release_item(l, run, i);
        }
        // Checked while the run still lives, as its end would join the workers in any case and
        // hide one that stayed.
        EXPECT_TRUE(wait_for([&] { return l.worker_threads_ended == l.worker_threads; }))
            << l.worker_threads - l.worker_threads_ended << " workers stay with nothing left";
    }
    expect_same(got, expected(l));
    expect_sound(l);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, AllOffered,
                         ::testing::Values(SHORTCASE{"sound", NOT_SHORT, 3, 1},
                                           SHORTCASE{"sound side by side", NOT_SHORT, 3, 4},
                                           SHORTCASE{"a worker short", WORKER_ONCE, 3, 1}),
                         e2e::ByName{});

// ---------------------------------------------------------------------------
// The pool of output buffers.

std::string with_room(std::size_t capacity) {
    // The buffer comes with text in it, so the tests can see that TAKE hands it out empty.
    std::string b = "partly written";
    b.reserve(capacity);
    return b;
}

// The room a string has without storage of its own. It differs between standard libraries and is
// therefore measured here.
const std::size_t BARE = std::string().capacity();

struct POOLCASE {
    const char* name;
    std::size_t most;
    std::vector<std::size_t> given; // capacities
    std::size_t kept;
};

void PrintTo(const POOLCASE& c, std::ostream* os) {
    *os << c.name;
}

class Buffers : public ::testing::TestWithParam<POOLCASE> {};

TEST_P(Buffers, KeepsAsManyAsAllowedWithinTheBounds) {
    const POOLCASE& c = GetParam();
    pipeline::BUFFERS pool;
    pool.most = c.most;
    pool.smallest = 1000;
    pool.largest = 100000;
    for (const std::size_t capacity : c.given) {
        std::string b = with_room(capacity);
        pipeline::GIVE(pool, b);
        // The caller's string is left bare in every case, whether the pool kept the storage or let
        // it go.
        EXPECT_EQ(b.capacity(), BARE) << "given back with its storage";
        EXPECT_TRUE(b.empty());
    }
    EXPECT_EQ(pool.kept.size(), c.kept);
    for (std::size_t i = 0; i < c.kept; ++i) {
        const std::string b = pipeline::TAKE(pool);
        EXPECT_TRUE(b.empty());
        EXPECT_GE(b.capacity(), 1000u);
    }
    // An emptied pool gives a plain string at once, and the user has to reserve the room itself.
    const std::string none = pipeline::TAKE(pool);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.capacity(), BARE);
}

// In the case between others, 200 lies below smallest and 400000 above largest, so 4000 and 8000
// remain: two kept although three are allowed.
INSTANTIATE_TEST_SUITE_P(
    Pipeline, Buffers,
    ::testing::Values(POOLCASE{"one kept", 2, {4000}, 1},
                      POOLCASE{"no more than most", 2, {4000, 5000, 6000}, 2},
                      POOLCASE{"too small", 2, {200}, 0}, POOLCASE{"too large", 2, {400000}, 0},
                      POOLCASE{"between others", 3, {200, 4000, 400000, 8000}, 2},
                      POOLCASE{"none allowed", 0, {4000}, 0}),
    e2e::ByName{});

TEST(PipelineBuffers, DropLetsGoAndKeepsNoneFromThenOn) {
    pipeline::BUFFERS pool;
    pool.most = 4;
    pool.smallest = 1000;
    std::string b = with_room(4000);
    pipeline::GIVE(pool, b);
    ASSERT_EQ(pool.kept.size(), 1u);
    pipeline::DROP(pool);
    EXPECT_TRUE(pool.kept.empty());
    // After DROP the pool refuses even a buffer that it would have kept before; its storage is let
    // go at once.
    b = with_room(4000);
    pipeline::GIVE(pool, b);
    EXPECT_TRUE(pool.kept.empty());
    EXPECT_EQ(b.capacity(), BARE);
    EXPECT_EQ(pipeline::TAKE(pool).capacity(), BARE);
}

} // namespace
