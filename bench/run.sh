#!/usr/bin/env bash
# Speed and peak memory of the programs on a large random catalogue, each row
# as the ratio of two commands run side by side (A/B): A is a program of the
# suite, B a plain tool doing comparable work on the same data.
# Not a test: it prints what it measured and never fails on a figure.
#
#   bench/run.sh [BUILD_DIR]
#
# BENCH_FILES (default 1000000), BENCH_SEED (1) and BENCH_RUNS (5, at least
# 5) change the catalogue size, its seed and the runs of each command per
# row; a row whose two commands each take less than SHORT_MS runs them at
# least SHORT_RUNS times, since a few milliseconds vary most from run to run
# and more runs of them cost little. The runs of A and B alternate; a row
# shows the median of each, their ratio, and A's peak resident memory and
# page faults (from /usr/bin/time when it is there).
#
# To add a row, call `row NAME A_COMMAND B_COMMAND` below (each command one
# shell text, run with its output to /dev/null; a tool that notices that and
# does less is piped into cat, and so is the other command of its row);
# other benchmark scripts can be called at the end like the rows.
set -euo pipefail

BUILD=${1:-build}
FILES=${BENCH_FILES:-1000000}
SEED=${BENCH_SEED:-1}
RUNS=${BENCH_RUNS:-5}
if [ "$RUNS" -lt 5 ]; then
    RUNS=5
fi

KOBDIR_BIN="$BUILD/kobdir/kobdir"
KOBSTAT_BIN="$BUILD/kobstat/kobstat"
MKKOB_BIN="$BUILD/tools/mkkob"
for bin in "$KOBDIR_BIN" "$KOBSTAT_BIN" "$MKKOB_BIN"; do
    if [ ! -x "$bin" ]; then
        echo "bench: $bin is missing; build first (make build)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kobbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The builder stores the records in the order their disks were added, one
# disk's files after the other, and links the chains by name: the name chain
# jumps all over FILES.
echo "Building a random catalogue of $FILES files (seed $SEED) ..."
"$MKKOB_BIN" --random "$FILES" --seed "$SEED" "$work/kat" >/dev/null
echo "  FILES.KOB $(stat -c %s "$work/kat/FILES.KOB") bytes"
# A user's catalogue was written long ago and is in memory as the programs
# read it; the one just made is in memory as it was written. It leaves the
# page cache here (written to disk first), and the first run reads it back.
sync "$work/kat"/*.KOB
for f in "$work/kat"/*.KOB; do
    dd if="$f" iflag=nocache count=0 status=none 2>/dev/null || true
done

# KOB.CFG beside the catalogue; the paths are found case-insensitively.
printf '[KOBDIR]\r\nKD_KOBVERZ=%s/\r\n' "$work/kat" >"$work/KOB.CFG"
export KOB="$work" KOBTEXT=dos LC_ALL=C

# The listing the plain tools work on: every catalogued file, one line each.
"$KOBDIR_BIN" /n >"$work/listing.txt" || true
echo "  listing of $(wc -l <"$work/listing.txt") lines, $(stat -c %s "$work/listing.txt") bytes"

# 10,000 names for the comparison mode, half of them catalogued.
awk 'NR % 7 == 3 && n < 5000 { s = substr($0, 1, 12); sub(/ *$/, "", s); print s; ++n }' \
    "$work/listing.txt" >"$work/found.txt"
awk '{ n = $0; sub(/\..*/, "", n); printf "%s.NEU\n", substr(n, 1, 7) "Q" }' \
    "$work/found.txt" | paste -d '\n' "$work/found.txt" - >"$work/names.txt"
echo "  name list of $(wc -l <"$work/names.txt") names"

# Folders of long names that begin alike, for the directory comparison: the
# two sizes side by side show whether fitting their short names stays linear.
for n in 4000 8000; do
    mkdir -p "$work/long$n"
    (cd "$work/long$n" && seq -f 'holiday_photo_%05g.jpeg' 1 "$n" | xargs touch)
done

SHORT_MS=50
SHORT_RUNS=21

have_time=0
[ -x /usr/bin/time ] && have_time=1

# Seconds of one run of a shell text, output to /dev/null.
run_once() {
    local s e
    s=$EPOCHREALTIME
    eval "$1" >/dev/null 2>&1 || true
    e=$EPOCHREALTIME
    echo "$s $e" | awk '{ printf "%.6f\n", $2 - $1 }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '\n%-34s %10s %10s %8s %10s %9s\n' "A (B)" "A ms" "B ms" "A/B" "A peak KiB" "A faults"

# row NAME A B: one warm-up run of each, then RUNS alternating runs (at
# least SHORT_RUNS when both warm-up runs took less than SHORT_MS).
row() {
    local name=$1 a=$2 b=$3 i ta tb ma mb ratio peak="-" faults="-" runs=$RUNS
    ta=$(run_once "$a")
    tb=$(run_once "$b")
    if awk -v a="$ta" -v b="$tb" -v ms="$SHORT_MS" 'BEGIN { exit !(a * 1000 < ms && b * 1000 < ms) }' &&
        [ "$runs" -lt "$SHORT_RUNS" ]; then
        runs=$SHORT_RUNS
    fi
    : >"$work/ta" && : >"$work/tb"
    for ((i = 0; i < runs; ++i)); do
        run_once "$a" >>"$work/ta"
        run_once "$b" >>"$work/tb"
    done
    ma=$(median <"$work/ta")
    mb=$(median <"$work/tb")
    ratio=$(awk -v a="$ma" -v b="$mb" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    if [ "$have_time" = 1 ]; then
        /usr/bin/time -v bash -c "$a" >/dev/null 2>"$work/time.txt" || true
        peak=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/time.txt")
        faults=$(sed -n 's/.*Minor (reclaiming a frame) page faults: *//p' "$work/time.txt")
    fi
    printf '%-34s %10.1f %10.1f %8s %10s %9s\n' "$name" "$(awk -v v="$ma" 'BEGIN { print v * 1000 }')" \
        "$(awk -v v="$mb" 'BEGIN { print v * 1000 }')" "$ratio" "$peak" "$faults"
    printf '  (%s)\n' "$4"
}

K=$(printf '%q' "$KOBDIR_BIN")
S=$(printf '%q' "$KOBSTAT_BIN")
L=$(printf '%q' "$work/listing.txt")
N=$(printf '%q' "$work/names.txt")
C=$(printf '%q' "$work/kat")

# GNU grep stops at its first match when its output is /dev/null, as if
# asked for one line (-m1): here it would stop about halfway into the
# listing. Both commands of this row write into a pipe instead, so that
# each makes all its lines.
row "kobdir 'M*.*' /n" "$K 'M*.*' /n | cat" "grep '^M' $L | cat" \
    "grep '^M' listing.txt; both into | cat"
row "kobdir /n" "$K /n" "cat $L" "cat listing.txt"
# The same output read through a pipe, as a pager or a filter reads it.
row "kobdir /n | cat" "$K /n | cat" "cat $L | cat" "cat listing.txt | cat"
row "kobstat /g" "$S /g" "cat $C/FILES.KOB $C/DISKS.KOB $C/GROUPS.KOB" \
    "cat FILES.KOB DISKS.KOB GROUPS.KOB"
row "kobdir /+names.txt /n" "$K /+$N /n" "sort $N | join - $L" "sort names.txt | join - listing.txt"
row "kobdir SUNSET.GIF /n" "$K SUNSET.GIF /n" "$S /v" "kobstat /v"
row "kobdir /v" "$K /v" "$S /v" "kobstat /v"
# kobview's first screen beside the start-up floor; its model without the
# terminal, in the same process start as the programs.
if [ -x "$BUILD/bench/kobview_bench" ]; then
    V=$(printf '%q' "$BUILD/bench/kobview_bench")
    row "kobview first screen" "$V first $C" "$S /v" "kobstat /v"
fi
# Twice the long names should take about twice the time.
row "kobdir /-long8000/" "$K /-$work/long8000/" "$K /-$work/long4000/" "kobdir /-long4000/"

echo
echo "Medians of $RUNS alternating runs ($SHORT_RUNS where both commands take under $SHORT_MS ms) after one"
echo "warm-up run each; output to /dev/null (where a row says \"into | cat\", through a pipe first)."
echo "Peak memory is A's maximum resident set, which counts the mapped catalogue pages it touched."
echo "Faults are A's minor page faults, with the about 200 of the shell that starts it (and cat's): every"
echo "page a program touches first costs one, which on a virtual machine can cost more than the work."

# kobview's keystrokes and heap, on this catalogue and on one of a tenth.
if [ -x "$BUILD/bench/kobview_bench" ]; then
    echo
    echo "kobview, each keystroke of ten searches typed a character at a time, until the first"
    echo "screenful of results (or the search's end):"
    echo "  $FILES files: $("$BUILD/bench/kobview_bench" keys "$work/kat")"
    "$MKKOB_BIN" --random $((FILES / 10)) --seed "$SEED" "$work/tenth" >/dev/null
    echo "  $((FILES / 10)) files: $("$BUILD/bench/kobview_bench" keys "$work/tenth")"
    echo "kobview's heap with everything counted, all files found and the duplicates listed:"
    "$BUILD/bench/kobview_bench" memory "$work/kat" | sed 's/^/  /'
fi

# The export rows: bench/export.sh runs alone as well.
bash "$(dirname "$0")/export.sh" "$BUILD"

# The kobfs rows: bench/kobfs.sh runs alone as well (it says so and stops
# where kobfs is not built or FUSE cannot mount).
bash "$(dirname "$0")/kobfs.sh" "$BUILD"
