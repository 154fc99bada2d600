#!/usr/bin/env bash
# The demo screen of kobdir /x: frame pacing and CPU per frame in a window on
# a private X server (Xvfb), with SDL's software renderer and with its default
# one, and the levels of the built-in music as the player mixes it.
# Not a test: it prints what it measured and never fails on a figure.
#
#   bench/demo.sh [BUILD_DIR]
#
# DEMO_FRAMES (default 1000) sets the frames per run.
set -uo pipefail

BUILD=${1:-build}
FRAMES=${DEMO_FRAMES:-1000}
BUILD=$(realpath "$BUILD")
KOBDIR_BIN="$BUILD/kobdir/kobdir"
MODGEN_BIN="$BUILD/tools/modgen/modgen"
REPORT_BIN="$BUILD/tools/modgen/tunereport"

echo "== demo screen (kobdir /x), $FRAMES frames =="
if [ ! -x "$KOBDIR_BIN" ]; then
    echo "bench: $KOBDIR_BIN is missing; build first (make build)" >&2
    exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kobdemo.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '[KOBDIR]\r\n' > "$work/KOB.CFG"

# Median, 95th percentile and count over 20 ms of the intervals between the
# frames shown; CPU of the frame loop's thread per frame and as a share of
# one core; frames of the model and frames shown per second.
summary() {
    local f=$1 frames cpu wall
    frames=$(awk '/^frames /{print $2}' "$f")
    cpu=$(awk '/^cpu_ns /{print $2}' "$f")
    wall=$(awk '/^wall_ns /{print $2}' "$f")
    grep '^interval_ns ' "$f" | awk '{print $2 / 1e6}' | sort -n |
        awk -v fr="$frames" -v cpu="$cpu" -v wall="$wall" '
            { v[NR] = $1; if ($1 > 20) over++ }
            END {
                if (NR == 0 || fr == 0) { print "  no frames measured"; exit }
                printf "  intervals: median %.2f ms, p95 %.2f ms, over 20 ms: %d of %d\n",
                       v[int((NR + 1) / 2)], v[int(NR * 0.95 + 0.5)], over + 0, NR
                printf "  frame loop: %.3f ms CPU per frame, %.1f %% of one core; " \
                       "%.1f model frames/s, %.1f shown/s\n",
                       cpu / fr / 1e6, 100 * cpu / wall, fr / (wall / 1e9), (NR + 1) / (wall / 1e9)
            }'
}

if ! command -v xvfb-run > /dev/null; then
    echo "  xvfb-run is not installed: no window to measure"
else
    # SDL_RENDER_VSYNC=0 turns vsync off, to see the pacing by sleep alone.
    for setup in "software" "software, no vsync" "default"; do
        echo "renderer: $setup"
        stats="$work/stats.txt"
        rm -f "$stats"
        env_renderer=(SDL_VIDEODRIVER=x11)
        case $setup in
        software) env_renderer+=(SDL_RENDER_DRIVER=software) ;;
        "software, no vsync") env_renderer+=(SDL_RENDER_DRIVER=software SDL_RENDER_VSYNC=0) ;;
        esac
        (cd "$work" && xvfb-run -a -s "-screen 0 1024x768x24" \
            env "${env_renderer[@]}" KOB="$work" SDL_AUDIODRIVER=dummy \
            KOB_DEMO_FRAMES="$FRAMES" KOB_DEMO_STATS="$stats" \
            "$KOBDIR_BIN" /x > /dev/null 2>&1)
        if [ -s "$stats" ]; then
            summary "$stats"
            awk '/^vsync /{ v = $2 } /^refresh_ns /{ r = $2 }
                 END {
                     rate = (r > 0) ? sprintf("%.2f Hz", 1e9 / r) : "unknown"
                     printf "  renderer reports vsync: %s; refresh, told or learned: %s\n", (v ? "yes" : "no"), rate
                 }' "$stats"
        else
            echo "  the demo wrote no figures (no window?)"
        fi
    done
fi

echo "== built-in music, as the player mixes it without a sound device =="
if [ -x "$MODGEN_BIN" ] && [ -x "$REPORT_BIN" ]; then
    "$MODGEN_BIN" --mod "$work/builtin.mod" && "$REPORT_BIN" "$work/builtin.mod" | sed 's/^/  /'
else
    echo "  modgen or tunereport is missing (tunereport needs libxmp)"
fi
exit 0
