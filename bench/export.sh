#!/usr/bin/env bash
# Export speed of kobexport on a large random catalogue, as ratios to what
# the same data costs other tools: the SQLite export against sqlite3
# importing kobexport's own CSV into an empty table, the CSV export against
# cat of that CSV. A last row shows the floor of the SQLite row: sqlite3
# itself inserting the same file rows and building the same indexes. Not a test: it prints what it measured and never fails on
# a figure.
#
#   bench/export.sh [BUILD_DIR]
#
# BENCH_EXPORT_FILES (default 1000000), BENCH_SEED (1) and BENCH_EXPORT_RUNS
# (5) change the catalogue size, its seed and the alternating runs per row.
set -euo pipefail

BUILD=${1:-build}
FILES=${BENCH_EXPORT_FILES:-1000000}
SEED=${BENCH_SEED:-1}
RUNS=${BENCH_EXPORT_RUNS:-5}

EXPORT_BIN="$BUILD/kobexport/kobexport"
MKKOB_BIN="$BUILD/tools/mkkob"
for bin in "$EXPORT_BIN" "$MKKOB_BIN"; do
    if [ ! -x "$bin" ]; then
        echo "bench: $bin is missing; build first (make build)" >&2
        exit 1
    fi
done
if ! command -v sqlite3 >/dev/null 2>&1; then
    echo "bench: the sqlite3 command is missing (Debian package sqlite3)" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kobexportbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "kobexport: a random catalogue of $FILES files (seed $SEED) ..."
"$MKKOB_BIN" --random "$FILES" --seed "$SEED" "$work/kat" >/dev/null
printf '[KOBDIR]\nKD_KOBVERZ=%s/\n' "$work/kat" >"$work/KOB.CFG"
export KOB="$work"
"$EXPORT_BIN" -o "$work/ref.csv"
"$EXPORT_BIN" -o "$work/ref.jsonl"
"$EXPORT_BIN" -o "$work/ref.db"
files_table=$(sqlite3 "$work/ref.db" "SELECT sql FROM sqlite_master WHERE name = 'files'")
files_indexes=$(sqlite3 "$work/ref.db" "SELECT sql || ';' FROM sqlite_master WHERE type = 'index' AND tbl_name = 'files'")
catalogue_bytes=$(cat "$work"/kat/*.KOB | wc -c)
echo "  catalogue $catalogue_bytes bytes; CSV $(stat -c %s "$work/ref.csv") bytes"
# The import's table, made empty before every timed run.
columns=$(head -n 1 "$work/ref.csv" | tr -d '\r')

now() { date +%s%N; }

# Milliseconds of one run of a command (a bash function name and its words).
ms() {
    local s e
    s=$(now)
    "$@"
    e=$(now)
    echo $(((e - s) / 1000000))
}

median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

sqlite_export() { "$EXPORT_BIN" -o "$work/out.db"; }
sqlite_import() { sqlite3 "$work/imp.db" ".import --csv --skip 1 $work/ref.csv files"; }
csv_export() { "$EXPORT_BIN" -o "$work/out.csv"; }
csv_cat() { cat "$work/ref.csv" >"$work/cat.csv"; }
jsonl_export() { "$EXPORT_BIN" -o "$work/out.jsonl"; }
jsonl_cat() { cat "$work/ref.jsonl" >"$work/cat.jsonl"; }
prepare_import() {
    rm -f "$work/imp.db"
    sqlite3 "$work/imp.db" "CREATE TABLE files ($columns)"
}
# What SQLite itself needs for the export's file rows and their indexes,
# without the walk and without the full-text index: the rows of a finished
# export inserted one by one into an empty table of the same form, with the
# export's settings, and the same three indexes built. The floor of the
# SQLite row as long as these are written on one connection.
sqlite_floor() {
    sqlite3 "$work/floor.db" >/dev/null <<EOF
PRAGMA page_size = 65536; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;
PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -8192;
ATTACH '$work/ref.db' AS ref;
BEGIN;
$files_table;
INSERT INTO main.files SELECT * FROM ref.files ORDER BY seq;
$files_indexes
COMMIT;
EOF
}
prepare_floor() { rm -f "$work/floor.db"; }

# name|A|B|goal; A and B run alternately, their set-up (prepare_*) untimed.
rows=(
    "SQLite export vs sqlite3 .import of its CSV|sqlite_export|sqlite_import|1.0"
    "CSV export vs cat of that CSV|csv_export|csv_cat|3.0"
    "JSON Lines export vs cat of that file|jsonl_export|jsonl_cat|-"
    "sqlite3: the file rows and indexes alone|sqlite_floor|sqlite_import|-"
)

printf '\n%-46s %9s %9s %7s %6s\n' "row ($FILES files, median of $RUNS)" "A ms" "B ms" "A/B" "goal"
for row in "${rows[@]}"; do
    IFS='|' read -r name a b goal <<<"$row"
    ta=""
    tb=""
    for _ in $(seq "$RUNS"); do
        [ "$a" = sqlite_floor ] && prepare_floor
        ta="$ta $(ms "$a")"
        [ "$b" = sqlite_import ] && prepare_import
        tb="$tb $(ms "$b")"
    done
    ma=$(echo $ta | median)
    mb=$(echo $tb | median)
    ratio=$(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-46s %9s %9s %7s %6s\n' "$name" "$ma" "$mb" "$ratio" "$goal"
done

# Memory: peak resident size less the catalogue files, which are mapped and
# count once their pages are read; it must not grow with the catalogue.
if [ -x /usr/bin/time ]; then
    echo
    printf '%-46s %12s %12s\n' "peak memory beyond the mapped catalogue" "sqlite KiB" "csv KiB"
    for n in $((FILES / 4)) "$FILES"; do
        "$MKKOB_BIN" --random "$n" --seed "$SEED" "$work/mem" >/dev/null
        printf '[KOBDIR]\nKD_KOBVERZ=%s/\n' "$work/mem" >"$work/KOB.CFG"
        mapped=$(($(cat "$work"/mem/*.KOB | wc -c) / 1024))
        line="$n files"
        for out in mem.db mem.csv; do
            rm -f "$work/$out"
            /usr/bin/time -v "$EXPORT_BIN" -o "$work/$out" 2>"$work/time.txt"
            peak=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/time.txt")
            line="$line|$((peak - mapped))"
        done
        IFS='|' read -r label s c <<<"$line"
        printf '%-46s %12s %12s\n' "$label" "$s" "$c"
    done
fi
