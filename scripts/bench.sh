#!/usr/bin/env bash
# Builds the Release tree, runs every benchmark on generated data of a fixed
# seed and prints one table: scenario, median, min and max over the runs, and
# the budget with "holds" or "misses". Start-up and memory are measured
# against bench/baseline_window in the same rounds; the window scenarios run
# under Xvfb, with a keyring of their own on a private session bus. Where
# Strawberry and Audacious are installed (the set-up installs them), the
# player's first start is compared with theirs.
#
# The table holds on a shared machine only as far as the machine is idle: the
# load average is printed with it, with a warning above 0.5.
#
#   scripts/bench.sh [--no-build] [--runs N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# TAVUNE_BENCH_BUILD names another build folder, built with the benchmarks.
build="${TAVUNE_BENCH_BUILD:-$root/build/bench}"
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
  "$build/bench/bench_window" mpvidle "$runs"
  "$build/bench/bench_sound" "$runs" "$build/bin/tavune" "$work/demo/data" "$work/demo/config" \
    "$build/bin/assets/audio/demo_0.wav"
  peers=("tavune=$build/bin/tavune")
  for peer in strawberry audacious; do
    command -v $peer >/dev/null && peers+=("$peer=$(command -v $peer)")
  done
  if ((${#peers[@]} > 1)) && [[ -x "$build/bench/bench_peers" ]]; then
    "$build/bench/bench_peers" "$runs" "${peers[@]}"
  fi
  exit 0
fi

build_too=1
while (($#)); do
  case "$1" in
    --no-build) build_too=0 ;;
    --runs) runs=$2; shift ;;
  esac
  shift
done

if ((build_too)); then
  "$root/scripts/setup.sh" --test
  # The command-line player the playback is compared with, and the music
  # players the first start is compared with.
  missing=()
  command -v mpv >/dev/null || missing+=(mpv)
  command -v strawberry >/dev/null || missing+=(strawberry)
  command -v audacious >/dev/null || missing+=(audacious)
  if ((${#missing[@]})); then
    sudo=(); [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target tavune tavune-fakeserver baseline_window bench_makecache \
    bench_launch bench_window bench_insights bench_refresh bench_sound bench_peers
fi

load_at_start=$(cut -d' ' -f1 /proc/loadavg)
if awk -v l="$load_at_start" 'BEGIN { exit !(l > 0.5) }'; then
  echo "bench: warning: load average $load_at_start is above 0.5; the figures will be slower" \
    "than on an idle machine" >&2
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
Start to mapped, demo, over baseline|demo_mapped_over_baseline_ms|ms|150|median
Start to mapped, large cache, over baseline|large_mapped_over_baseline_ms|ms|150|median
Start to ready, large cache, over baseline|large_ready_over_baseline_ms|ms|200|median
Start to ready, large cache|large_ready_ms|ms|400|median
Start to mapped, large cache (x baseline)|large_mapped_ratio|x|-|median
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
Keystroke in search, 99th percentile key|keystroke_ms|ms|8|p99
Keystroke in search, worst key|keystroke_ms|ms|-|max
Scrolling, 99th percentile frame|scroll_p99_ms|ms|32|median
Scrolling, worst frame|scroll_worst_ms|ms|-|max
playTrack to sound|play_ms|ms|mpv*1.2|median
mpv CLI start-file to sound|mpv_ms|ms|-|median
First play, libmpv loading on the way|first_play_ms|ms|-|median
Process start to sound, media controls' Play|start_sound_ms|ms|mpvstart*1.5|median
mpv CLI process start to sound|mpv_start_sound_ms|ms|-|median
Idle playback, window shown|idle_cpu_percent|%|3|median
Idle playback, against mpv without a window|idle_cpu_percent|%|mpvidle*1.5|median
mpv CLI playing the same file, no window|mpv_idle_cpu_percent|%|-|median
First start: window, Tavune|peer_tavune_window_ms|ms|strawberry_window*0.5|median
First start: window, Strawberry|peer_strawberry_window_ms|ms|-|median
First start: window, Audacious|peer_audacious_window_ms|ms|-|median
First start: RSS, Tavune|peer_tavune_rss_mb|MB|strawberry_rss*0.5|median
First start: RSS, Tavune against Audacious|peer_tavune_rss_mb|MB|audacious_rss*1|median
First start: RSS, Strawberry|peer_strawberry_rss_mb|MB|-|median
First start: RSS, Audacious|peer_audacious_rss_mb|MB|-|median
First start: CPU 5 s after window, Tavune|peer_tavune_cpu_ms|ms|strawberry_cpu*1|median
First start: CPU 5 s after window, Strawberry|peer_strawberry_cpu_ms|ms|-|median
First start: CPU 5 s after window, Audacious|peer_audacious_cpu_ms|ms|-|median
ROWS
)

echo
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average: at start $load_at_start, at the end $load"
if awk -v a="$load_at_start" -v b="${load%% *}" 'BEGIN { exit !(a > 0.5 || b > 0.5) }'; then
  echo "warning: the load average was above 0.5: other work shared the processors"
fi
echo "$table" | awk -F'|' -v samples="$samples" '
  function sorted(key, v,   n, i, j, t) {
    n = 0
    for (i = 1; i <= count[key]; ++i) v[++n] = value[key, i]
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j-1] > v[j]; --j) { t = v[j]; v[j] = v[j-1]; v[j-1] = t }
    return n
  }
  function median(key,   n, v) {
    n = sorted(key, v)
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  # The nearest-rank 99th percentile.
  function p99(key,   n, v, r) {
    n = sorted(key, v)
    r = int(n * 0.99); if (r < n * 0.99) ++r
    return v[r < 1 ? 1 : r]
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
    printf "%-48s %9s %9s %9s %5s  %-22s %s\n", "scenario", "median", "min", "max", "runs", "budget", ""
  }
  {
    key = $2; unit = $3; budget = $4
    if (!count[key] && key ~ /^peer_/) { printf "%-48s %s\n", $1, "not installed"; next }
    if (!count[key]) { printf "%-48s %s\n", $1, "no samples (failed)"; failed = 1; next }
    m = median(key)
    judged = $5 == "max" ? hi[key] : $5 == "p99" ? p99(key) : m
    verdict = ""; shown = ""
    if (budget ~ /\*/) {
      # A factor of the median of another scenario: <which>*<factor>
      split(budget, rel, "*")
      other = rel[1] == "mpv" ? "mpv_ms" : rel[1] == "mpvstart" ? "mpv_start_sound_ms" : \
              rel[1] == "mpvidle" ? "mpv_idle_cpu_percent" : \
              "peer_" rel[1] (rel[1] ~ /_rss$/ ? "_mb" : "_ms")
      if (!count[other]) { printf "%-48s %9.2f %9.2f %9.2f %5d  %s\n", $1, m, lo[key], hi[key], count[key], "(nothing to compare with)"; next }
      limit = rel[2] * median(other)
      shown = sprintf("<= %.1f %s", limit, unit)
    } else if (budget != "-") {
      limit = budget + 0
      shown = sprintf("<= %s %s", budget, unit)
    }
    if (shown != "" && $5 == "max") shown = shown " (max)"
    if (shown != "" && $5 == "p99") shown = shown " (p99)"
    if (shown != "") verdict = judged <= limit ? "holds" : "misses"
    printf "%-48s %9.2f %9.2f %9.2f %5d  %-22s %s\n", $1, m, lo[key], hi[key], count[key], shown, verdict
  }
  END { exit failed }'
