#!/usr/bin/env bash
# Runs every fuzz target of a KOB_FUZZ build for SECONDS each, one after the
# other, from the seed corpus, the regression inputs and what earlier runs
# kept. A finding is saved under BUILD/tests/fuzz/findings/<target>/ and
# fails the run. Usage: run.sh BUILD SECONDS
set -euo pipefail
# Absolute: the targets work in a folder of their own.
build=$(cd "$1" && pwd)
seconds=$2
src=$(cd "$(dirname "$0")" && pwd)
fuzzdir=$build/tests/fuzz
# The targets write their inputs as files: a folder in memory keeps that fast.
if [ -z "${FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    FUZZ_TMPDIR=/dev/shm
fi
export TMPDIR=${FUZZ_TMPDIR:-${TMPDIR:-/tmp}}
status=0
for bin in "$fuzzdir"/fuzz_*; do
    name=$(basename "$bin")
    case $name in fuzz_replay_* | fuzz_mkseeds) continue ;; esac
    target=${name#fuzz_}
    corpus=$fuzzdir/corpus/$target
    findings=$fuzzdir/findings/$target
    mkdir -p "$corpus" "$findings"
    dirs=("$corpus")
    [ -d "$fuzzdir/seeds/$target" ] && dirs+=("$fuzzdir/seeds/$target")
    [ -d "$src/regressions/$target" ] && dirs+=("$src/regressions/$target")
    echo "== $target: $seconds s"
    # No controlling terminal: a page stop in the input must not wait for a key.
    if ! setsid "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${dirs[@]}" \
        </dev/null >"$fuzzdir/$target.log" 2>&1; then
        echo "   finding in $target: see $fuzzdir/$target.log and $findings/"
        status=1
    fi
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$fuzzdir/$target.log" | sed 's/^/   /'
done
exit $status
