#!/usr/bin/env bash
# kobfs on a large random catalogue, as ratios to the same commands over a
# tree of the same shape on tmpfs (the same directories, empty files of the
# same names): find and du over the mounted catalogue, and the mount itself
# against kobstat /v (the start of a program that reads its configuration).
# Then the memory kobfs holds beyond its copy of the catalogue, per file.
# Not a test: it prints what it measured and never fails on a figure.
#
#   bench/kobfs.sh [BUILD_DIR]
#
# BENCH_KOBFS_FILES (default 100000), BENCH_SEED (1) and BENCH_KOBFS_RUNS (11)
# change the catalogue size, its seed and the alternating runs per row.
set -euo pipefail

BUILD=${1:-build}
FILES=${BENCH_KOBFS_FILES:-100000}
SEED=${BENCH_SEED:-1}
RUNS=${BENCH_KOBFS_RUNS:-11}

KOBFS_BIN="$BUILD/kobfs/kobfs"
KOBSTAT_BIN="$BUILD/kobstat/kobstat"
MKKOB_BIN="$BUILD/tools/mkkob"
if [ ! -x "$KOBFS_BIN" ]; then
    echo "bench: $KOBFS_BIN is missing (built only with libfuse3-dev); kobfs rows left out" >&2
    exit 0
fi
if [ ! -w /dev/fuse ] || ! command -v fusermount3 >/dev/null 2>&1; then
    echo "bench: FUSE cannot mount here (/dev/fuse or fusermount3 missing); kobfs rows left out" >&2
    exit 0
fi
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}

work=$(mktemp -d "${TMPDIR:-/tmp}/kobfsbench.XXXXXX")
same=$(mktemp -d "$shm/kobfsbench.XXXXXX")
mnt="$work/mnt"
mnt2="$work/mnt2"
mkdir -p "$mnt" "$mnt2"
cleanup() {
    fusermount3 -u "$mnt" 2>/dev/null || true
    fusermount3 -u "$mnt2" 2>/dev/null || true
    rm -rf "$work" "$same"
}
trap cleanup EXIT

echo "kobfs: a random catalogue of $FILES files (seed $SEED) ..."
"$MKKOB_BIN" --random "$FILES" --seed "$SEED" "$work/kat" >/dev/null
printf '[KOBDIR]\nKD_KOBVERZ=%s/\n' "$work/kat" >"$work/KOB.CFG"
export KOB="$work"
"$KOBFS_BIN" "$mnt"
# The tree of the same shape on tmpfs.
(cd "$mnt" && find . -mindepth 1 -type d) | (cd "$same" && xargs -d '\n' mkdir -p)
(cd "$mnt" && find . -type f) | (cd "$same" && xargs -d '\n' touch)
echo "  tmpfs tree in $same: $(find "$same" -type f | wc -l) files"

now() { date +%s%N; }
median() { tr ' ' '\n' | sort -n | awk 'NF { v[++n] = $1 } END { print v[int((n + 1) / 2)] }'; }
# Microseconds of one run of a shell text, output to /dev/null.
us() {
    local s e
    s=$(now)
    eval "$1" >/dev/null 2>&1 || true
    e=$(now)
    echo $(((e - s) / 1000))
}

M=$(printf '%q' "$mnt")
M2=$(printf '%q' "$mnt2")
T=$(printf '%q' "$same")
K=$(printf '%q' "$KOBFS_BIN")
S=$(printf '%q' "$KOBSTAT_BIN")
# name@A@B@goal; one warm-up run of each, then RUNS alternating runs. The
# mount row's unmount after each run of A is not timed.
unmount2() { fusermount3 -u "$mnt2" 2>/dev/null || true; }
rows=(
    "find -type f | wc -l, kobfs vs tmpfs@find $M -type f | wc -l@find $T -type f | wc -l@3.0"
    "du -sb, kobfs vs tmpfs@du -sb $M@du -sb $T@3.0"
    "mount (kobfs MNT returns) vs kobstat /v@$K $M2@$S /v@2.0"
)
printf '\n%-46s %9s %9s %7s %6s\n' "row ($FILES files, median of $RUNS)" "A ms" "B ms" "A/B" "goal"
for row in "${rows[@]}"; do
    IFS='@' read -r name a b goal <<<"$row"
    us "$a" >/dev/null
    unmount2
    us "$b" >/dev/null
    ta=""
    tb=""
    for _ in $(seq "$RUNS"); do
        ta="$ta $(us "$a")"
        unmount2
        tb="$tb $(us "$b")"
    done
    ma=$(echo $ta | median)
    mb=$(echo $tb | median)
    printf '%-46s %9.1f %9.1f %7s %6s\n' "$name" "$(awk -v v="$ma" 'BEGIN { print v / 1000 }')" \
        "$(awk -v v="$mb" 'BEGIN { print v / 1000 }')" \
        "$(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "$goal"
done
# The first find over a fresh mount, when every directory is read from the
# catalogue and the kernel learns every entry, against the same on tmpfs.
fusermount3 -u "$mnt"
"$KOBFS_BIN" "$mnt"
cold=$(us "find $M -type f | wc -l")
warm=$(us "find $T -type f | wc -l")
printf '%-46s %9.1f %9.1f %7s %6s\n' "first find after the mount vs tmpfs" \
    "$(awk -v v="$cold" 'BEGIN { print v / 1000 }')" "$(awk -v v="$warm" 'BEGIN { print v / 1000 }')" \
    "$(awk -v a="$cold" -v b="$warm" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "-"

# Memory: the daemon's private resident memory after find, du and every
# comment read, less its copy of the catalogue files and less the same
# daemon's on a catalogue of one file, per catalogued file.
rss_anon() { awk '/^RssAnon:/ { print $2 * 1024 }' "/proc/$1/status"; }
daemon_of() { pgrep -n -f -- "$KOBFS_BIN $1\$"; }
visit() {
    find "$1" >/dev/null
    du -sb "$1" >/dev/null
    find "$1" -type f -exec getfattr --absolute-names -n user.kob.comment {} + >/dev/null 2>&1 || true
}
visit "$mnt"
big=$(rss_anon "$(daemon_of "$mnt")")
copy=$(cat "$work"/kat/SYS.KOB "$work"/kat/GROUPS.KOB "$work"/kat/DISKS.KOB "$work"/kat/FILES.KOB | wc -c)
printf 'partition 0\ngroup G\ndisk D\nfile A.TXT | 1 | 01.01.1990\n' | "$MKKOB_BIN" - "$work/one" >/dev/null
mkdir -p "$work/onecfg"
printf '[KOBDIR]\nKD_KOBVERZ=%s/\n' "$work/one" >"$work/onecfg/KOB.CFG"
KOB="$work/onecfg" "$KOBFS_BIN" "$mnt2"
visit "$mnt2"
small=$(rss_anon "$(daemon_of "$mnt2")")
fusermount3 -u "$mnt2"
echo
echo "memory beyond the catalogue: $(((big - small - copy) / FILES)) bytes per file (goal: at most 64)"
echo "  (daemon $((big / 1024)) KiB, its catalogue copy $((copy / 1024)) KiB, a one-file mount $((small / 1024)) KiB)"
