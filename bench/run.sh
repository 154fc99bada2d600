#!/usr/bin/env bash
# Listing speed and peak memory of kobdir on a large random catalogue.
# Not a test: it prints what it measured and never fails on a figure.
#
#   bench/run.sh [BUILD_DIR]
#
# BENCH_FILES (default 500000), BENCH_SEED (1) and BENCH_RUNS (5) change the
# catalogue size, its seed and the runs per case. hyperfine is used when it
# is installed, else a loop timed with date +%s%N; peak memory comes from
# /usr/bin/time -v when it is there.
set -euo pipefail

BUILD=${1:-build}
FILES=${BENCH_FILES:-500000}
SEED=${BENCH_SEED:-1}
RUNS=${BENCH_RUNS:-5}

KOBDIR_BIN="$BUILD/kobdir/kobdir"
MKKOB_BIN="$BUILD/tools/mkkob"
for bin in "$KOBDIR_BIN" "$MKKOB_BIN"; do
    if [ ! -x "$bin" ]; then
        echo "bench: $bin is missing; build first (make build)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kobbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Building a random catalogue of $FILES files (seed $SEED) ..."
start=$(date +%s%N)
"$MKKOB_BIN" --random "$FILES" --seed "$SEED" "$work/kat" >/dev/null
end=$(date +%s%N)
echo "  built in $(((end - start) / 1000000)) ms; FILES.KOB $(stat -c %s "$work/kat/FILES.KOB") bytes"

# A group and one of its disks to walk fast: the first of each in the listing
# of the builder. Blanks in a disk ID are typed as the blank substitute "_".
"$MKKOB_BIN" --check "$work/kat" >"$work/check.txt"
group=$(sed -n 's/^group \([^|]*[^| ]\) *|.*/\1/p;T;q' "$work/check.txt")
disk=$(sed -n 's/^disk \([^|]*[^| ]\) *|.*/\1/p;T;q' "$work/check.txt" | tr ' ' '_')
echo "  fast walks over group $group and disk $disk"

# KOB.CFG beside the catalogue; the paths are found case-insensitively.
printf '[KOBDIR]\r\nKD_KOBVERZ=%s/\r\n' "$work/kat" >"$work/KOB.CFG"
export KOB="$work" KOBTEXT=dos

# A name list for the comparison mode: up to 2000 catalogued names and as
# many that are not, one per line.
sed -n 's/^file \([^ |]*\) *|.*/\1/p' "$work/check.txt" | awk 'NR % 97 == 1' | head -n 2000 \
    >"$work/found.txt"
awk '{ n = $0; sub(/\..*/, "", n); printf "%s.NEU\n", substr(n, 1, 7) "Q" }' \
    "$work/found.txt" | cat "$work/found.txt" - >"$work/names.txt"
echo "  name list of $(wc -l <"$work/names.txt") names for the comparison mode"

# Folders of long names that begin alike, for the directory comparison: the
# two sizes side by side show whether fitting their short names stays linear.
for n in 4000 8000; do
    mkdir -p "$work/long$n"
    (cd "$work/long$n" && seq -f 'holiday_photo_%05g.jpeg' 1 "$n" | xargs touch)
done

# name|arguments (one word each, separated by blanks)
cases=(
    "full listing|"
    "full listing, format /i|/i"
    "name walk M*.*|M*.*"
    "name walk, group tested per file|$group\\\\A*.*"
    "fast group walk|$group\\\\*.*"
    "fast disk walk|$disk\\*.*"
    "nothing matches (no group)|NOSUCH\\\\*.*"
    "comparison /! of the name list|/!$work/names.txt"
    "comparison /- /c- of the name list|/-$work/names.txt /c-"
    "folder of 4000 long names /-|/-$work/long4000/"
    "folder of 8000 long names /-|/-$work/long8000/"
)

have_hyperfine=0
command -v hyperfine >/dev/null 2>&1 && have_hyperfine=1
have_time=0
[ -x /usr/bin/time ] && have_time=1

printf '\n%-36s %10s %10s %12s %10s\n' "case" "files" "mean ms" "min..max ms" "peak KiB"
for entry in "${cases[@]}"; do
    name=${entry%%|*}
    args=${entry#*|}
    # Split into words without expanding the wildcards of the masks.
    set -f
    # shellcheck disable=SC2206
    argv=($args)
    set +f

    "$KOBDIR_BIN" "${argv[@]}" >"$work/out.txt" || true
    count=$(tr -d '\r' <"$work/out.txt" | sed -n 's/^Anzahl Dateien: *//p' | tail -n 1)

    if [ "$have_hyperfine" = 1 ]; then
        cmd=$(printf '%q ' "$KOBDIR_BIN" "${argv[@]}")
        hyperfine --runs "$RUNS" --warmup 1 --style none --export-json "$work/hf.json" \
            --output null "$cmd" >/dev/null 2>&1 || true
        mean=$(sed -n 's/.*"mean": *\([0-9.e+-]*\).*/\1/p' "$work/hf.json" | head -n 1)
        min=$(sed -n 's/.*"min": *\([0-9.e+-]*\).*/\1/p' "$work/hf.json" | head -n 1)
        max=$(sed -n 's/.*"max": *\([0-9.e+-]*\).*/\1/p' "$work/hf.json" | head -n 1)
        mean_ms=$(awk -v s="$mean" 'BEGIN { printf "%.1f", s * 1000 }')
        range=$(awk -v a="$min" -v b="$max" 'BEGIN { printf "%.0f..%.0f", a * 1000, b * 1000 }')
    else
        total=0
        lo=
        hi=0
        for _ in $(seq "$RUNS"); do
            s=$(date +%s%N)
            "$KOBDIR_BIN" "${argv[@]}" >/dev/null || true
            e=$(date +%s%N)
            d=$(((e - s) / 1000))
            total=$((total + d))
            if [ -z "$lo" ] || [ "$d" -lt "$lo" ]; then lo=$d; fi
            if [ "$d" -gt "$hi" ]; then hi=$d; fi
        done
        mean_ms=$(awk -v t="$total" -v n="$RUNS" 'BEGIN { printf "%.1f", t / n / 1000 }')
        range=$(awk -v a="$lo" -v b="$hi" 'BEGIN { printf "%.0f..%.0f", a / 1000, b / 1000 }')
    fi

    peak="-"
    if [ "$have_time" = 1 ]; then
        /usr/bin/time -v "$KOBDIR_BIN" "${argv[@]}" >/dev/null 2>"$work/time.txt" || true
        peak=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/time.txt")
    fi
    printf '%-36s %10s %10s %12s %10s\n' "$name" "${count:-?}" "$mean_ms" "$range" "$peak"
done

echo
if [ "$have_hyperfine" = 1 ]; then
    echo "Timed with hyperfine, $RUNS runs per case after one warm-up run; output to /dev/null."
else
    echo "Timed with date +%s%N, $RUNS runs per case; output to /dev/null."
fi
echo "Peak memory counts the mapped catalogue pages a walk touched."
