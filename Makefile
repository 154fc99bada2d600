# Front door of the build: `make run` shows the suite on the sample catalogue,
# `make test` installs what is missing, builds everything and runs the tests.
MAKEFLAGS += --no-print-directory
BUILD   ?= build
ASAN    ?= build-asan
TSAN    ?= build-tsan
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
RUNDIR  ?= run
PREFIX  ?= /usr/local
# Extra cmake settings, e.g. CMAKE_FLAGS=-DKOB_WERROR=ON (as CI builds).
CMAKE_FLAGS ?=
BENCHBUILD ?= build-bench

FUZZ    ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps build run test asan tsan bench fuzz install package format clean

all: build

deps:
	@bash scripts/install-deps.sh

# Configured every time, so that packages installed since are found.
build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# As `make test`, it installs what is missing first.
run: deps
	@$(MAKE) build
	@bash scripts/run-sample.sh $(BUILD) $(RUNDIR)

# The build starts only after the installation, also under make -j.
test: deps
	@$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B $(ASAN) $(CMAKE_FLAGS) -DKOB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --no-tests=error -j $(JOBS)

# The suites that run on threads (kob_add_tests THREADS, their "threads."
# run) and the tests of the threads, lanes and pipeline under ThreadSanitizer; a report
# fails the test. Left out: the signal tests and a catalogue shrinking under
# a walk (the sanitizer cannot hand a fault inside its own interceptors to
# the program), the limits of address space (its shadow memory needs more).
tsan: deps
	cmake -S . -B $(TSAN) $(CMAKE_FLAGS) -DKOB_TSAN=ON -DKOB_DEMO=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN) && TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" ctest --output-on-failure --no-tests=error -j $(JOBS) -R '^threads\.|Lane|Crew|Kobstat|CopyByThreads|ChainCopy|Export|Pipeline' -E 'Signals|Shrinking'


# Benchmarks run on a Release build of their own.
bench:
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCHBUILD) -j $(JOBS)
	@bash bench/run.sh $(BENCHBUILD)
	@bash bench/demo.sh $(BENCHBUILD)

# The programs, man pages, completion and documents under PREFIX; a DESTDIR
# given is put in front of every path, for staging.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the suite, in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

# Every fuzz target (clang, libFuzzer) for FUZZ_SECONDS each.
fuzz: deps
	cmake -S . -B $(FUZZ) -DKOB_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets fuzz_seeds
	@bash tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

format:
	find lib platform kobdir kobstat koblist kobview tools tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(BENCHBUILD) $(FUZZ) $(RUNDIR)
