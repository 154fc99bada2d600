// The ordered pipeline: the items' states, the workers and the caller's
// turn.
#include "lib/pipeline.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <new>

#include "platform/process.h"
#include "platform/threads.h"

namespace pipeline {

namespace {

// Rounds of steps between two looks at whether the run stops.
constexpr unsigned ROUNDS = 256;

// TAKEN: the caller has it, until release or again. RELEASED: the caller
// is done with it; no worker takes it up again (should the caller come
// back to it, it works it itself), but the slot is free for a later item.
enum class STATE : std::uint8_t { FREE, BUSY, DONE, TAKEN, RELEASED };

} // namespace

struct ENGINE {
    WORK work;
    BOUNDS bounds;
    std::size_t side = 1;
    std::size_t asked = 0; // workers asked for
    // Shared with the workers, under lock, on cache lines apart from what
    // every step reads: a write to them would stall every worker.
    alignas(128) std::mutex lock;
    std::condition_variable wake_workers, item_done;
    // Of item i, at i % slots: its state, the item it is, the weight it
    // held when it was over.
    std::vector<STATE> states;
    std::vector<std::size_t> items;
    std::vector<std::size_t> weights;
    std::size_t offered = 0;
    std::size_t next_claim = 0; // workers claim from here on
    std::size_t taken = 0;      // the item the caller took last
    std::size_t swept = 0;      // items passed by below this were let go
    std::size_t held = 0;       // weight of the items over and not taken
    std::size_t busy = 0;       // items being worked
    std::size_t running = 0;    // workers at work
    std::size_t waiting = 0;    // workers waiting for an item
    // Waking a thread costs a system call: workers waiting for the window
    // are woken once the caller has taken items up to wake_at, a batch for
    // each of them.
    std::size_t wake_at = SIZE_MAX;
    std::int64_t caller_waits_for = -1;
    std::atomic<bool> stop{false};
    bool started = false;
    bool all_offered = false;
    void* caller_own = nullptr;
    threads::Crew crew;
};

namespace {

std::size_t slot(const ENGINE& e, std::size_t item) {
    return item % e.bounds.slots;
}

STATE& state_of(ENGINE& e, std::size_t item) {
    return e.states[slot(e, item)];
}

// Whether a worker may take item up: not once its slot has held a later
// item, nor the item itself after the caller released it.
bool claimable(const ENGINE& e, std::size_t item) {
    const std::size_t s = slot(e, item);
    const bool free =
        e.states[s] == STATE::FREE || (e.states[s] == STATE::RELEASED && e.items[s] != item);
    return free && e.items[s] <= item;
}

// Under the lock: claims item for a thread that works it.
void claim(ENGINE& e, std::size_t item) {
    const std::size_t s = slot(e, item);
    e.states[s] = STATE::BUSY;
    e.items[s] = item;
    ++e.busy;
}

// Under the lock: the next item for a thread that works have items already.
// A thread takes more than one only while enough are left for the others to
// have as many.
bool claim_next(ENGINE& e, std::size_t have, std::size_t& item) {
    if (e.stop.load(std::memory_order_relaxed) || (e.work.serial && e.busy > 0)) {
        return false;
    }
    while (e.next_claim < e.offered && !claimable(e, e.next_claim)) {
        ++e.next_claim;
    }
    const std::size_t until = std::min(e.offered, e.taken + e.bounds.window);
    if (e.next_claim >= until || e.held >= e.bounds.held_max) {
        return false;
    }
    if (have > 0 && until - e.next_claim <= have * (e.running + 1)) {
        return false;
    }
    item = e.next_claim++;
    claim(e, item);
    return true;
}

// Under the lock: item is over.
void finish(ENGINE& e, std::size_t item) {
    const std::size_t s = slot(e, item);
    e.states[s] = STATE::DONE;
    e.weights[s] = e.work.weight ? e.work.weight(e.work.context, item) : 0;
    e.held += e.weights[s];
    --e.busy;
    if (e.caller_waits_for == static_cast<std::int64_t>(item)) {
        e.item_done.notify_one();
    }
}

// Under the lock: item goes back unworked.
void unwork(ENGINE& e, std::size_t item) {
    if (e.work.reset) {
        e.work.reset(e.work.context, item);
    }
    state_of(e, item) = STATE::FREE;
}

// Under the lock: item goes back unworked, for any thread to take up; one
// that was not begun yet has nothing to undo.
void give_back(ENGINE& e, std::size_t item, bool begun = true) {
    if (begun) {
        unwork(e, item);
    } else {
        state_of(e, item) = STATE::FREE;
    }
    e.next_claim = std::min(e.next_claim, item);
}

// Under the lock: the weight an item held goes with it.
void let_go(ENGINE& e, std::size_t item) {
    const std::size_t s = slot(e, item);
    const bool over_budget = e.held >= e.bounds.held_max;
    e.held -= e.weights[s];
    e.weights[s] = 0;
    if (over_budget && e.held < e.bounds.held_max && e.waiting > 0) {
        e.wake_workers.notify_all();
    }
}

// Steps the n items side by side until one is over (with every set: all
// are), or, with watch set, the run stops; at once when one is over
// already. Guarded: a mapped file that shrinks under a step ends that item,
// through faulted.
void run_steps(ENGINE& e, void* own, const std::size_t* active, std::size_t n, bool* over,
               bool every, bool watch) {
    const WORK& w = e.work;
    volatile std::size_t stepping = 0;
    auto body = [&] {
        // Copies the calls cannot change, kept in registers: the steps wait
        // on memory, and the fewer instructions each takes, the more of
        // them the processor has under way at once. kobstat /s on 1,000,000
        // files: 11 % fewer instructions, 4 % less time (10.7 -> 10.3 ms).
        const auto step = w.step;
        void* const context = w.context;
        void* const mine = own;
        const std::size_t* const items = active;
        const std::size_t count = n;
        const bool all = every;
        bool* const done = over;
        volatile std::size_t* const at = &stepping;
        std::size_t left = static_cast<std::size_t>(std::count(done, done + count, false));
        if (!all && left < count) {
            return;
        }
        for (unsigned round = 1; left > 0; ++round) {
            for (std::size_t i = 0; i < count; ++i) {
                if (!done[i]) {
                    *at = i;
                    if (step(context, mine, items[i])) {
                        done[i] = true;
                        --left;
                    }
                }
            }
            if (!all && left < count) {
                return;
            }
            if (watch && round % ROUNDS == 0 && e.stop.load(std::memory_order_relaxed)) {
                return;
            }
        }
    };
    // A fault ends one item; with every set the others go on.
    while (const char* file = process::guarded(body)) {
        if (w.faulted) {
            w.faulted(w.context, active[stepping], file);
        }
        over[stepping] = true;
        if (!every) {
            break;
        }
    }
}

// Begins the items claimed last, from fresh on; an item with nothing to do
// is over at once. begun counts the items whose begin has been called.
void begin_items(ENGINE& e, void* own, const std::size_t* active, std::size_t fresh, std::size_t n,
                 bool* over, std::size_t& begun) {
    for (std::size_t i = fresh; i < n; ++i) {
        begun = i + 1;
        over[i] = !e.work.begin(e.work.context, own, active[i]);
    }
}

// The state of one thread for the work, made on that thread and dropped
// when it is done.
struct OWN {
    const WORK& work;
    void* own;
    explicit OWN(const WORK& w) : work(w), own(w.make_own ? w.make_own(w.context) : nullptr) {}
    ~OWN() {
        if (work.drop_own && own) {
            work.drop_own(work.context, own);
        }
    }
    OWN(const OWN&) = delete;
    OWN& operator=(const OWN&) = delete;
};

void work_items(ENGINE& e, std::size_t* active, std::size_t& n, std::size_t& begun) {
    const OWN own(e.work);
    bool over[SIDEMAX] = {};
    std::unique_lock<std::mutex> hold(e.lock);
    for (;;) {
        if (e.stop.load(std::memory_order_relaxed)) {
            return;
        }
        const std::size_t fresh = n;
        std::size_t item = 0;
        while (n < e.side && claim_next(e, n, item)) {
            active[n] = item;
            over[n++] = false;
        }
        if (n == 0) {
            // Nothing more will come: waking this thread only to join it
            // would cost the caller.
            if (e.all_offered && e.next_claim >= e.offered) {
                --e.running;
                return;
            }
            if (e.next_claim >= e.taken + e.bounds.window) {
                const std::size_t until = e.next_claim + e.bounds.window / 4;
                e.wake_at = std::min(e.wake_at, until > e.bounds.window ? until - e.bounds.window
                                                                        : std::size_t{0});
            }
            ++e.waiting;
            e.wake_workers.wait(hold);
            --e.waiting;
            continue;
        }
        hold.unlock();
        // Begun outside the lock: a thread's first allocation sets up its
        // heap, which would hold up every other worker.
        begin_items(e, own.own, active, fresh, n, over, begun);
        run_steps(e, own.own, active, n, over, false, true);
        hold.lock();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (over[i]) {
                finish(e, active[i]);
            } else {
                over[kept] = false;
                active[kept++] = active[i];
            }
        }
        n = kept;
        begun = kept;
    }
}

// A worker: items until the run stops. One that cannot get memory gives its
// items back, unworked, and leaves: the others, or the caller in its turn,
// work them.
void worker(void* engine) {
    ENGINE& e = *static_cast<ENGINE*>(engine);
    std::size_t active[SIDEMAX];
    std::size_t n = 0, begun = 0;
    try {
        work_items(e, active, n, begun);
    } catch (const std::bad_alloc&) {
        const std::lock_guard<std::mutex> hold(e.lock);
        for (std::size_t i = 0; i < n; ++i) {
            give_back(e, active[i], i < begun);
            --e.busy;
        }
        --e.running;
        e.item_done.notify_all();
        e.wake_workers.notify_all();
    }
}

void stop_workers(ENGINE& e) {
    {
        const std::lock_guard<std::mutex> hold(e.lock);
        e.stop = true;
    }
    e.wake_workers.notify_all();
    threads::join(e.crew);
}

// The program ends while the run lives: the workers stop first, so that
// none reads what the end takes down.
void stop_engine(void* engine) {
    stop_workers(*static_cast<ENGINE*>(engine));
}

void start_workers(ENGINE& e) {
    e.started = true;
    {
        // The first workers leave items for the ones still starting.
        const std::lock_guard<std::mutex> hold(e.lock);
        e.running = e.asked;
    }
    std::size_t started = 0;
    try {
        const process::MEMORYMAYFAIL soft;
        started = threads::start(e.crew, e.asked, worker, &e);
    } catch (const std::bad_alloc&) {
        started = e.crew.running.size();
    }
    const std::lock_guard<std::mutex> hold(e.lock);
    // Workers that already left for want of memory count off themselves.
    e.running -= e.asked - started;
}

void* caller_own(ENGINE& e) {
    if (!e.caller_own && e.work.make_own) {
        e.caller_own = e.work.make_own(e.work.context);
    }
    return e.caller_own;
}

// The caller works item itself, with the free items after it beside it;
// short of memory, it gives them back and the bad_alloc goes on.
// With claimed set, item is claimed already, the next one to claim after it.
void work_here(ENGINE& e, std::unique_lock<std::mutex>& hold, std::size_t item,
               bool claimed = false) {
    std::size_t active[SIDEMAX];
    bool over[SIDEMAX] = {};
    std::size_t n = 0, begun = 0;
    if (!claimed) {
        claim(e, item);
    }
    active[n++] = item;
    if (claimed || item == e.next_claim) {
        e.next_claim += !claimed;
        std::size_t next = 0;
        while (n < e.side && claim_next(e, n, next)) {
            active[n++] = next;
        }
    }
    hold.unlock();
    try {
        void* own = caller_own(e);
        begin_items(e, own, active, 0, n, over, begun);
        run_steps(e, own, active, n, over, true, false);
    } catch (...) {
        hold.lock();
        for (std::size_t i = 0; i < n; ++i) {
            give_back(e, active[i], i < begun);
            --e.busy;
        }
        e.wake_workers.notify_all();
        throw;
    }
    hold.lock();
    for (std::size_t i = 0; i < n; ++i) {
        finish(e, active[i]);
    }
    // A serial run's next item may now be taken up.
    if (e.work.serial && e.waiting > 0) {
        e.wake_workers.notify_all();
    }
}

} // namespace

RUN::RUN(const WORK& work, int threads, const BOUNDS& bounds) : engine(new ENGINE) {
    ENGINE& e = *engine;
    e.work = work;
    e.bounds = bounds;
    e.bounds.slots = std::max<std::size_t>(bounds.slots, 1);
    e.bounds.window = std::max<std::size_t>(bounds.window, 1);
    e.side = work.serial ? 1 : std::clamp<std::size_t>(work.side, 1, SIDEMAX);
    e.asked = threads > 0 ? static_cast<std::size_t>(threads) : 0;
    e.states.assign(e.bounds.slots, STATE::FREE);
    e.items.assign(e.bounds.slots, 0);
    e.weights.assign(e.bounds.slots, 0);
    process::on_end(stop_engine, &e);
}

RUN::~RUN() {
    ENGINE& e = *engine;
    process::off_end(stop_engine, &e);
    stop_workers(e);
    if (e.caller_own && e.work.drop_own) {
        e.work.drop_own(e.work.context, e.caller_own);
    }
}

void offer(RUN& run, std::size_t upto, bool start, bool all) {
    ENGINE& e = *run.engine;
    std::size_t fresh = 0;
    bool last = false; // all told now: workers with nothing left may leave
    {
        const std::lock_guard<std::mutex> hold(e.lock);
        fresh = upto > e.offered ? upto - e.offered : 0;
        last = all && !e.all_offered;
        e.offered = std::max(e.offered, upto);
        e.all_offered = e.all_offered || all;
    }
    if (start && !e.started && e.asked > 0) {
        start_workers(e);
    }
    // Every waiting worker waits for the same: one item wakes one of them,
    // not all to find nothing but the one.
    if (fresh == 1 && !last) {
        e.wake_workers.notify_one();
    } else if (fresh > 1 || last) {
        e.wake_workers.notify_all();
    }
}

std::size_t workers(const RUN& run) {
    const ENGINE& e = *run.engine;
    return e.started ? e.crew.running.size() : 0;
}

void take(RUN& run, std::size_t item) {
    ENGINE& e = *run.engine;
    std::unique_lock<std::mutex> hold(e.lock);
    assert(item < e.offered);
    e.taken = item;
    // Items passed by are let go; should the caller come back to one, it is
    // worked again.
    for (; e.swept + e.bounds.window < item; ++e.swept) {
        const std::size_t s = slot(e, e.swept);
        if (e.states[s] == STATE::DONE && e.items[s] == e.swept) {
            let_go(e, e.swept);
            unwork(e, e.swept);
        }
    }
    if (e.waiting > 0 && e.taken >= e.wake_at) {
        e.wake_at = SIZE_MAX;
        e.wake_workers.notify_all();
    }
    for (;;) {
        const STATE now = state_of(e, item);
        if (now == STATE::DONE) {
            break;
        }
        if (now == STATE::FREE || now == STATE::RELEASED) {
            work_here(e, hold, item);
            break;
        }
        // Busy on a worker, which may also give it back.
        std::size_t next = 0;
        if (e.work.helping && claim_next(e, 0, next)) {
            work_here(e, hold, next, true);
            continue;
        }
        e.caller_waits_for = static_cast<std::int64_t>(item);
        e.item_done.wait(hold, [&] { return state_of(e, item) != STATE::BUSY; });
        e.caller_waits_for = -1;
    }
    state_of(e, item) = STATE::TAKEN;
}

void release(RUN& run, std::size_t item) {
    ENGINE& e = *run.engine;
    const std::lock_guard<std::mutex> hold(e.lock);
    let_go(e, item);
    state_of(e, item) = STATE::RELEASED;
}

void again(RUN& run, std::size_t item) {
    ENGINE& e = *run.engine;
    {
        const std::lock_guard<std::mutex> hold(e.lock);
        let_go(e, item);
        state_of(e, item) = STATE::FREE;
        e.next_claim = std::min(e.next_claim, item);
    }
    e.wake_workers.notify_one();
}

void alone(RUN& run) {
    ENGINE& e = *run.engine;
    stop_workers(e);
    // No worker runs now: what they had, and what they made ahead, goes.
    const std::lock_guard<std::mutex> hold(e.lock);
    e.started = true;
    e.asked = 0;
    e.running = 0;
    // Latest first: a serial work's reset takes its walk back to where that
    // item began, and the walk is to go on from the first of them.
    std::size_t latest = 0;
    for (std::size_t s = 0; s < e.bounds.slots; ++s) {
        if (e.states[s] == STATE::BUSY || e.states[s] == STATE::DONE) {
            latest = std::max(latest, e.items[s]);
        }
    }
    for (std::size_t k = 0; k < e.bounds.slots; ++k) {
        const std::size_t s = (slot(e, latest) + e.bounds.slots - k) % e.bounds.slots;
        if (e.states[s] == STATE::BUSY || e.states[s] == STATE::DONE) {
            const std::size_t item = e.items[s];
            let_go(e, item);
            give_back(e, item);
        }
    }
    e.busy = 0;
}

void* own(RUN& run) {
    return caller_own(*run.engine);
}

std::string TAKE(BUFFERS& p) {
    const std::lock_guard<std::mutex> hold(p.lock);
    // Moving a kept buffer out takes no memory.
    if (p.kept.empty()) {
        return std::string();
    }
    std::string b = std::move(p.kept.back());
    p.kept.pop_back();
    return b;
}

void GIVE(BUFFERS& p, std::string& b) {
    b.clear();
    const std::lock_guard<std::mutex> hold(p.lock);
    if (p.kept.size() < p.most && b.capacity() >= p.smallest && b.capacity() <= p.largest) {
        // Keeping it is only worth a try: short of memory it goes.
        try {
            const process::MEMORYMAYFAIL soft;
            p.kept.push_back(std::move(b));
        } catch (const std::bad_alloc&) {
        }
    }
    // Assigning an empty string would keep the storage.
    std::string().swap(b);
}

void DROP(BUFFERS& p) {
    const std::lock_guard<std::mutex> hold(p.lock);
    p.kept = std::vector<std::string>();
    p.most = 0;
}

} // namespace pipeline
