#!/usr/bin/env bash
# The demo screen of kobdir /x: frame pacing and CPU (the frame loop's
# thread and the whole process, all threads) in a window and in fullscreen on
# a private X server (Xvfb), with SDL's software renderer and with its default
# one, and the levels of the built-in music as the player mixes it at 8000
# and 44100 Hz. Not a test: it prints what it measured and never fails on a
# figure.
#
#   bench/demo.sh [BUILD_DIR [OTHER_BUILD_DIR]]
#
# With a second build, every set-up runs on both in turn (the other one's
# figures marked "other"), so that two versions meet the same load.
# DEMO_FRAMES (default 1000) sets the frames per run, DEMO_REPEAT (default 1)
# how often each set-up runs.
set -uo pipefail

BUILD=${1:-build}
OTHER=${2:-}
FRAMES=${DEMO_FRAMES:-1000}
REPEAT=${DEMO_REPEAT:-1}
BUILD=$(realpath "$BUILD")
[ -n "$OTHER" ] && OTHER=$(realpath "$OTHER")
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
# frames shown; CPU of the frame loop's thread and of the whole process per
# frame and as a share of one core; frames of the model and frames shown per
# second.
summary() {
    local f=$1 frames cpu pcpu wall
    frames=$(awk '/^frames /{print $2}' "$f")
    cpu=$(awk '/^cpu_ns /{print $2}' "$f")
    pcpu=$(awk '/^process_cpu_ns /{print $2}' "$f")
    wall=$(awk '/^wall_ns /{print $2}' "$f")
    grep '^interval_ns ' "$f" | awk '{print $2 / 1e6}' | sort -n |
        awk -v fr="$frames" -v cpu="$cpu" -v pcpu="$pcpu" -v wall="$wall" '
            { v[NR] = $1; if ($1 > 20) over++ }
            END {
                if (NR == 0 || fr == 0) { print "  no frames measured"; exit }
                printf "  intervals: median %.2f ms, p95 %.2f ms, over 20 ms: %d of %d\n",
                       v[int((NR + 1) / 2)], v[int(NR * 0.95 + 0.5)], over + 0, NR
                printf "  frame loop: %.3f ms CPU per frame, %.1f %% of one core; " \
                       "%.1f model frames/s, %.1f shown/s\n",
                       cpu / fr / 1e6, 100 * cpu / wall, fr / (wall / 1e9), (NR + 1) / (wall / 1e9)
                if (pcpu != "")
                    printf "  process (all threads): %.3f ms CPU per frame, %.1f %% of one core\n",
                           pcpu / fr / 1e6, 100 * pcpu / wall
                else
                    print "  process (all threads): not reported by this build"
            }'
}

# One run of the demo: $1 the program, the rest the set-up's environment.
# GNU time, where installed, adds the CPU of the whole run, start and end
# included, as seen from outside (also for a build that reports no process
# figure of its own).
run_demo() {
    local bin=$1 stats="$work/stats.txt" timed="$work/time.txt"
    local timer=()
    shift
    rm -f "$stats" "$timed"
    [ -x /usr/bin/time ] && timer=(/usr/bin/time -o "$timed" -f "%U %S %e")
    (cd "$work" && xvfb-run -a -s "-screen 0 1024x768x24" \
        env SDL_VIDEODRIVER=x11 "$@" KOB="$work" SDL_AUDIODRIVER=dummy \
        KOB_DEMO_FRAMES="$FRAMES" KOB_DEMO_STATS="$stats" \
        "${timer[@]}" "$bin" /x > /dev/null 2>&1)
    if [ -s "$stats" ]; then
        summary "$stats"
        if [ -s "$timed" ]; then
            # (the line before the figures tells the exit code 1 of the demo)
            awk 'NF == 3 && $1 ~ /^[0-9.]+$/ { printf "  whole run from outside: %.2f s CPU in %.2f s, %.1f %% of one core\n",
                          $1 + $2, $3, ($3 > 0) ? 100 * ($1 + $2) / $3 : 0 }' "$timed"
        fi
        awk '/^vsync /{ v = $2 } /^refresh_ns /{ r = $2 } /^renderer /{ n = $2 }
             /^prescale /{ p = $2 "x" $3 } /^fullscreen /{ f = $2 }
             END {
                 rate = (r > 0) ? sprintf("%.2f Hz", 1e9 / r) : "unknown"
                 printf "  renderer %s reports vsync: %s; refresh, told or learned: %s\n",
                        (n != "" ? n : "?"), (v ? "yes" : "no"), rate
                 if (p != "") printf "  pre-scale %s, fullscreen %s\n", p, (f ? "yes" : "no")
             }' "$stats"
    else
        echo "  the demo wrote no figures (no window?)"
    fi
}

if ! command -v xvfb-run > /dev/null; then
    echo "  xvfb-run is not installed: no window to measure"
else
    # SDL_RENDER_VSYNC=0 turns vsync off, to see the pacing by sleep alone;
    # KOB_DEMO_FULLSCREEN=1 starts on the whole screen, as a double-click does.
    for setup in "software" "software, no vsync" "default" "software, fullscreen" \
        "default, fullscreen"; do
        env_setup=(KOB_DEMO_FULLSCREEN=0)
        case $setup in
        software) env_setup+=(SDL_RENDER_DRIVER=software) ;;
        "software, no vsync") env_setup+=(SDL_RENDER_DRIVER=software SDL_RENDER_VSYNC=0) ;;
        "software, fullscreen") env_setup+=(SDL_RENDER_DRIVER=software KOB_DEMO_FULLSCREEN=1) ;;
        "default, fullscreen") env_setup+=(KOB_DEMO_FULLSCREEN=1) ;;
        esac
        for ((i = 1; i <= REPEAT; i++)); do
            echo "renderer: $setup${OTHER:+, this build}"
            run_demo "$KOBDIR_BIN" "${env_setup[@]}"
            if [ -n "$OTHER" ]; then
                echo "renderer: $setup, other ($OTHER)"
                run_demo "$OTHER/kobdir/kobdir" "${env_setup[@]}"
            fi
        done
    done
fi

echo "== built-in music, as the player mixes it without a sound device =="
if [ -x "$MODGEN_BIN" ] && [ -x "$REPORT_BIN" ]; then
    if "$MODGEN_BIN" --mod "$work/builtin.mod"; then
        for rate in 8000 44100; do
            "$REPORT_BIN" "$work/builtin.mod" "$rate" | sed 's/^/  /'
        done
    fi
else
    echo "  modgen or tunereport is missing (tunereport needs libxmp)"
fi
exit 0
