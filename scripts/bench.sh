#!/usr/bin/env bash
# Builds the Release tree, runs every benchmark on generated data of a fixed
# seed and prints one table: scenario, median, min and max over the runs, and
# the budget with "holds" or "misses". Start-up and memory are measured
# against bench/baseline_window in the same rounds; the window scenarios run
# under Xvfb, with a keyring of their own on a private session bus.
#
#   scripts/bench.sh [--no-build]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
runs=5

# The part that runs on the virtual display and the private session bus.
if [[ "${1:-}" == "--display-part" ]]; then
  work=$2
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
  export XDG_RUNTIME_DIR="$work/home/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  printf 'tavune-bench' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  unset QT_QPA_PLATFORM
  "$build/bench/bench_makecache" http://127.0.0.1:9 anna >&2
  "$build/bench/bench_launch" "$runs" "$build/bench/baseline_window" "$build/bin/tavune" \
    "$work/demo/data" "$work/demo/config"
  "$build/bench/bench_window" idle "$runs"
  exit 0
fi

if [[ "${1:-}" != "--no-build" ]]; then
  "$root/scripts/setup.sh" --test
  if ! command -v mpv >/dev/null; then # the command-line player the playback is compared with
    sudo=(); [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    "${sudo[@]}" apt-get install -y --no-install-recommends mpv
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target tavune tavune-fakeserver baseline_window bench_makecache \
    bench_launch bench_window bench_insights bench_refresh
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/demo/data" "$work/demo/config"
samples="$work/samples"
export TAVUNE_AUDIO_OUTPUT=null
step() { echo "bench: $*" >&2; }

step "local suggestions and statistics"
"$build/bench/bench_insights" --benchmark_filter='BM_LocalSuggestions/|BM_LocalStats100k' \
  --benchmark_repetitions=$runs --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 ~ /_(mean|median|stddev|cv)"$/ { next }
           $1 ~ /^"BM_LocalSuggestions\// { print "sample suggestions_ms", $3 }
           $1 ~ /^"BM_LocalStats100k\// { print "sample stats_ms", $3 }' >>"$samples"
step "refresh against the fake server"
"$build/bench/bench_refresh" $runs | grep '^sample' >>"$samples"
step "like, keystroke, scrolling, loading the cache, checkpoint (offscreen)"
for mode in like search scroll load checkpoint; do
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" $mode $runs 2>/dev/null >>"$samples"
done
step "playback against mpv"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" play 20 2>/dev/null >>"$samples"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" mpv 20 2>/dev/null >>"$samples"
for ((i = 0; i < runs; ++i)); do
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" firstplay 2>/dev/null >>"$samples"
done
step "start-up, memory and idle playback under Xvfb"
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  "$0" --display-part "$work" 2>/dev/null >>"$samples"

# scenario | key | unit | budget | judged on: the median, or the max where every
# run must hold (a keystroke, a frame)
table=$(cat <<'ROWS'
Start to mapped, demo (x baseline)|demo_mapped_ratio|x|1.7|median
Start to mapped, large cache (x baseline)|large_mapped_ratio|x|1.7|median
Start to ready, large cache|large_ready_ms|ms|400|median
Start to ready, demo|demo_ready_ms|ms|-|median
Start to mapped, large cache|large_mapped_ms|ms|-|median
Start to mapped, baseline window|baseline_mapped_ms|ms|-|median
  of which: loading the store (no window)|load_store_ms|ms|-|median
  of which: the failed refresh|load_refresh_ms|ms|-|median
RSS 5 s after ready, above baseline|large_rss_over_baseline_mb|MB|60|median
RSS 5 s after ready, large cache|large_rss_mb|MB|-|median
RSS of the baseline window|baseline_rss_mb|MB|-|median
Refresh 5,000 tracks, end to end|refresh_wall_ms|ms|1000|median
Refresh, UI thread|refresh_ui_ms|ms|150|median
toggleLike, UI thread|like_ui_ms|ms|10|median
Listening checkpoint offline, UI thread|checkpoint_ui_ms|ms|-|median
_localSuggestions|suggestions_ms|ms|100|median
_localStats, 100,000 events|stats_ms|ms|50|median
Keystroke in search, every key|keystroke_ms|ms|8|max
Scrolling, 99th percentile frame|scroll_p99_ms|ms|32|median
Scrolling, worst frame|scroll_worst_ms|ms|32|max
playTrack to sound|play_ms|ms|mpv*1.2|median
mpv CLI start-file to sound|mpv_ms|ms|-|median
First play, libmpv loading on the way|first_play_ms|ms|-|median
Idle playback, window shown|idle_cpu_percent|%|3|median
ROWS
)

echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$table" | awk -F'|' -v samples="$samples" '
  function median(key,   n, i, j, t, v) {
    n = 0
    for (i = 1; i <= count[key]; ++i) v[++n] = value[key, i]
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j-1] > v[j]; --j) { t = v[j]; v[j] = v[j-1]; v[j-1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  BEGIN {
    while ((getline line < samples) > 0) {
      split(line, f, " ")
      if (f[1] != "sample") continue
      k = f[2]; x = f[3] + 0
      value[k, ++count[k]] = x
      if (!(k in lo) || x < lo[k]) lo[k] = x
      if (!(k in hi) || x > hi[k]) hi[k] = x
    }
    printf "%-42s %9s %9s %9s %5s  %-22s %s\n", "scenario", "median", "min", "max", "runs", "budget", ""
  }
  {
    key = $2; unit = $3; budget = $4
    if (!count[key]) { printf "%-42s %s\n", $1, "no samples (failed)"; failed = 1; next }
    m = median(key)
    judged = $5 == "max" ? hi[key] : m
    verdict = ""; shown = ""
    if (budget == "mpv*1.2") {
      limit = 1.2 * median("mpv_ms")
      shown = sprintf("<= %.1f ms", limit)
    } else if (budget != "-") {
      limit = budget + 0
      shown = sprintf("<= %s %s", budget, unit)
    }
    if (shown != "" && $5 == "max") shown = shown " (max)"
    if (shown != "") verdict = judged <= limit ? "holds" : "misses"
    printf "%-42s %9.2f %9.2f %9.2f %5d  %-22s %s\n", $1, m, lo[key], hi[key], count[key], shown, verdict
  }
  END { exit failed }'
