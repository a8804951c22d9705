#!/usr/bin/env bash
# Screenshots.
#   tools/screenshot.sh [out.png] [build dir]
#       The renderer's demo scene (every rect shape, a textured image, sans and monospace text
#       on the main and the overlay pass) drawn in a real SDL window.
#   tools/screenshot.sh --app OUT.png [build dir]
#       Korvid itself: runs the program, waits until its accessibility dump lists the main
#       window, captures the screen with ImageMagick's `import -window root` and stops the
#       program with SIGTERM. A throwaway configuration base and seal key are used unless
#       ZELK_CONFIG_DIR is set.
#   tools/screenshot.sh --panels OUT.png [build dir] [--hold S]
#       Korvid under its own Xvfb with a fresh configuration: one window with a DOM, a tape and
#       a heatmap of BTCUSDT on a Binance futures connection (autoconnect) pointed at the fake
#       exchange of tools/panels_feed. Once the heatmap has 20 columns it writes OUT.png (the
#       main window), OUT.json (the window on the screen and each panel's content rect in PNG
#       pixels) and OUT.log (Korvid's log, heatmap dispatch at debug), then stops everything.
#       With --hold S it then prints DISPLAY=:N, quiets the feed and keeps Korvid running S
#       seconds before stopping.
#   tools/screenshot.sh --bubble OUT.png [--money] [build dir] [--hold S]
#       As --panels, with one bubble DOM of BTCUSDT filling the window (footprint_sec 60,
#       print_style "dots", print_distance 6, show_profile, ring_spread off): once its dispatch
#       logs at least 40 prints and a footprint cell, OUT.png, OUT.json and OUT.log (the bubble
#       DOM's dispatch at debug). With --money after OUT.png the volumes are in money
#       (volume_in_money): footprint cells, ladder and print labels.
#   tools/screenshot.sh --chart OUT.png [build dir] [--hold S]
#       As --panels, on a 1920x1080 Xvfb with a 1600x900 main window: two BTCUSDT charts, 1-minute
#       candles (volume, SMA 20, EMA 50, RSI 14) and a 1-minute footprint with 40 bars in view,
#       over the feed's 180 one-minute klines and its live trades. Once both charts log 40 or
#       more bars live it writes OUT.png, OUT.json, OUT.a11y.json and OUT.log (chart dispatch
#       at debug).
#   tools/screenshot.sh --live OUT.png [build dir] [--minutes M] [--trades R]
#       The live run: as --panels, on a 1920x1080 Xvfb with an 1800x1000 main window holding a
#       DOM, a tape, a heatmap and a chart, the feed sending R trades a second (the feed's
#       default when not given), Korvid logging at info. For M minutes (default 60) OUT.tsv gets
#       a line a minute: resident memory and its anonymous part in MiB and the CPU share of a
#       core over that minute from the process's CPU time (all threads, then without the
#       software rasteriser's workers).
#       Then OUT.png, OUT.json and OUT.log as --panels.
#   tools/screenshot.sh --scene kit OUT.png [build dir]
#       The panel kit's showcase: button styles, check boxes, swatches, section headers, every
#       icon, a popup menu with its submenu, the example table and a status bar.
#   tools/screenshot.sh --scene windows DIR [build dir]
#       The window layer: opens the main window and a child window of a fixture workspace
#       through the window synchronisation, draws them with the frame and writes DIR/main.png,
#       DIR/child.png and DIR/a11y.json (the accessibility dump writer).
#   tools/screenshot.sh --scene dock OUT.png [build dir]
#       The dock: a 1000 x 600 main window of a fixture workspace drawn by the window redraw,
#       the pointer on the first header's gear (its tooltip), a panel drag aiming at the
#       second panel (its drop zones).
#   tools/screenshot.sh --scene trade DIR [build dir]
#       A main window with a DOM and a trading panel on the demo connection, driven through the
#       event handling: DIR/trading.png, DIR/confirm.png, DIR/a11y.json while the order waits,
#       DIR/sent.json with the dialog's lines and what reached the venue, then the DOM's panel
#       menu (DIR/panel_menu.png, DIR/a11y-panel_menu.json) and the window-type list
#       (DIR/window_menu.png, DIR/a11y-window_menu.json); each step's trees in a file of its own.
#   tools/screenshot.sh --scene connections DIR [build dir]
#       The connection dialogs and the pickers in real windows, driven through the event loop:
#       a Binance futures connection added with its keys (DIR/form.png, DIR/connections.png),
#       its settings (DIR/connection_settings.png), a DOM's instrument picker with "sber" typed
#       (DIR/instrument_picker.png) and its account picker (DIR/account_picker.png); then
#       DIR/a11y.json with the four dialogs open and DIR/scene.log (every logger at debug).
#       Configuration base DIR/base, seal key DIR/seal/master.key.
#   tools/screenshot.sh --scene launcher DIR [build dir]
#       KorvidLogin under an Xvfb of its own against the loopback release service
#       (tools/fake_release), driven by the LauncherUpdates journey: DIR/offer.png (the update
#       banner), DIR/downloading.png, DIR/failed.png (an installer whose digest does not match),
#       DIR/card.png (no terminal beside the launcher) and DIR/launcher.log (the offered update's
#       run).
#   tools/screenshot.sh --scene drawings DIR [build dir]
#       A 1600 x 900 main window of the App over a fixture configuration and market, one roll,
#       redrawn: a BTCUSDT chart with one drawing of each stored kind read from its drawings
#       file (the first selected, the drawings list and the rail open) and its properties window,
#       beside an ETHUSDT chart whose drawings file is broken: DIR/chart.png, DIR/properties.png,
#       DIR/a11y.json, DIR/korvid.log and DIR/scene.json (the chart's rect in chart.png pixels,
#       the drawings' colour, the drawings directory).
#   tools/screenshot.sh --scene bubble DIR [build dir]
#       Korvid in an Xvfb of its own with a throwaway configuration and seal key: a 1280 x 800
#       main window with one bubble DOM of BTCUSDT on an autoconnecting Binance futures
#       connection to panels_feed (settings as --bubble), driven with real X input. Once the
#       dispatch logs 40 prints and a footprint cell: DIR/bubble.png; zoom "+" four times,
#       DIR/bubble-zoom.png; the pointer on the best bid's volume cell, DIR/bubble-hover.png;
#       DIR/bubble.json (window, zones, row pitch, columns shown, bubbles drawn, zoomed row
#       pitch, in PNG pixels) and DIR/bubble.log (the dispatch at debug).
#   tools/screenshot.sh --scene settings DIR [build dir]
#       A main window with a DOM, tape, chart, heatmap, bubble DOM and trading panel, driven
#       through the event loop: each one's settings opened by its gear and "Настройки…", every
#       tab pressed (DIR/settings-{kind}-{i}.png, 25 files); the DOM's templates form with an
#       invalid name (DIR/template-error.png, DIR/a11y-templates.json), a template saved, and
#       general-tab edits, two typed numbers refused in the footer (DIR/settings-refused.png) and one
#       taken (DIR/a11y.json); then the DOM's panel file, the template and the log checked.
#       Configuration base DIR/base, log DIR/scene.log.
#   tools/screenshot.sh --scene notes DIR [build dir]
#       A 1200 x 760 main window with two notes panels over notebook files (panel 1's three pages,
#       panel 2's damaged; copies in DIR/fixture/) and a DOM of TEST with its note column, driven
#       through the event loop: a line typed and formatted on page 1, a price note on 99.50 by a
#       double click, DIR/notes.png and DIR/notes.json (the window and each panel's rect in PNG
#       pixels), SDL_QUIT; a second start on the same base: DIR/notes-restart.png. The notes and
#       price notes files are copied to DIR/config/, both runs' logs are DIR/notes.log.
#   tools/screenshot.sh --scene info DIR [build dir]
#       A journal, a screener, a timer and a clock over the journal writer's day files of this
#       month (two connections, 13 fills) and 3000 instruments, driven through the event loop: a
#       day pressed twice and the month exported (DIR/journal.png), "btc" searched and BTCUSDT
#       starred (DIR/screener.png), the timer started (DIR/timer.png), the clock's page set to
#       sessions on dials one size up (DIR/clock_settings.png, DIR/clock.png), Nasdaq added in
#       the exchange picker (DIR/exchange_picker.png); DIR/a11y.json; the export, app.toml and
#       clock.toml checked.
#   tools/screenshot.sh --scene dialogs DIR [build dir]
#       A first start (first run not done, a history root of 1.5 MiB with two damaged days),
#       driven through the event loop: the wizard (DIR/first_run.png), the demo source and the
#       tour (DIR/tour.png) to its end; the global settings: dark scheme, corner radius 8, the
#       warning colour typed as 00FF0080 in the colour picker (DIR/color_picker.png,
#       DIR/global_settings.png), the system page (DIR/system.png, DIR/a11y-system.json), two
#       hotkeys captured (DIR/hotkeys.png); DIR/a11y.json; the saved files checked.
#   The notes, info and dialogs scenes run under an Xvfb of their own with the base DIR/base;
#   every logger at debug goes to DIR/scene.log; a failed check is named and exits 1.
# Without DISPLAY they start their own Xvfb and stop it afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

# Starts an Xvfb of its own for this run: sets xvfb_pid and exports DISPLAY ($work must exist).
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x800x24}" -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
  done
  [[ -s "$work/display" ]] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
}

# The panels' workspace: the kinds given (default a DOM, a tape and a heatmap) side by side in
# the ratios given.
panels_workspace() {
  local kinds=${1:-dom tape heatmap} ratios=${2:-0.4, 0.25, 0.35} kind id=1
  printf '[workspace]\nname = "main"\nactive_window = 0\n\n'
  printf '[[workspace.windows]]\nid = 1\nname = "main"\nsymbol = "BTCUSDT"\nkind = "main"\n\n'
  for kind in $kinds; do
    printf '[[workspace.windows.panels]]\nid = %d\nkind = "%s"\nsymbol = "BTCUSDT"\ntick_group = 1\nheader_hidden = false\n\n' $id $kind
    id=$((id + 1))
  done
  printf '[workspace.windows.content]\ntype = "split"\naxis = "horizontal"\nratios = [%s]\n\n' "$ratios"
  for ((id = 1; id <= $(wc -w <<<"$kinds"); id++)); do
    printf '[[workspace.windows.content.children]]\ntype = "leaf"\npanel_id = %d\n\n' $id
  done
}

# The charts' candle colours (chart.toml and each chart's own settings) and chart.toml itself.
chart_up="[38, 166, 154, 255]"
chart_down="[239, 83, 80, 255]"
chart_toml() {
  printf '[chart.colors]\ncandle_up = %s\ncandle_down = %s\n' "$chart_up" "$chart_down"
}

# The charts' workspace: candles over a footprint in a 1600x900 main window.
chart_workspace() {
  printf '[workspace]\nname = "main"\nactive_window = 0\n\n'
  printf '[[workspace.windows]]\nid = 1\nname = "main"\nsymbol = "BTCUSDT"\nkind = "main"\n\n'
  printf '[workspace.windows.geom]\nx = 40\ny = 40\nwidth = 1600\nheight = 900\nmaximized = false\n\n'
  for id in 1 2; do
    local type=candles visible=80
    [[ $id -eq 2 ]] && type=footprint && visible=40
    printf '[[workspace.windows.panels]]\nid = %d\nkind = "chart"\nsymbol = "BTCUSDT"\ntick_group = 1\nheader_hidden = false\n\n' $id
    printf '[workspace.windows.panels.chart_settings.chart]\ninterval_sec = 60\nvisible_candles = %d\nchart_type = "%s"\n\n' $visible $type
    [[ $id -eq 2 ]] && printf '[workspace.windows.panels.chart_settings.chart.footprint]\nscale = 0\n\n'
    # The candle colours of chart.toml, carried by each chart's own settings.
    printf '[workspace.windows.panels.chart_settings.chart.colors]\ncandle_up = %s\ncandle_down = %s\n\n' \
      "$chart_up" "$chart_down"
    printf '[[workspace.windows.panels.chart_settings.chart.indicators]]\nkind = "volume"\n\n'
    if [[ $id -eq 1 ]]; then
      for ind in "sma 20" "ema 50" "rsi 14"; do
        set -- $ind
        printf '[[workspace.windows.panels.chart_settings.chart.indicators]]\nkind = "%s"\n\n' "$1"
        printf '[workspace.windows.panels.chart_settings.chart.indicators.params]\nperiod = %d\n\n' "$2"
      done
    fi
    printf '[workspace.windows.panels.chart_settings.style]\n\n'
  done
  printf '[workspace.windows.content]\ntype = "split"\naxis = "vertical"\nratios = [0.5, 0.5]\n\n'
  for id in 1 2; do
    printf '[[workspace.windows.content.children]]\ntype = "leaf"\npanel_id = %d\n\n' $id
  done
}

# Bars in view of the chart that logged the fewest, 0 until both logged live.
chart_bars_live() {
  local a b
  a=$({ grep -o 'chart: panel=1 BTCUSDT interval=60 candles=[0-9]* .* live=true' "$1" 2>/dev/null || true; } | tail -1 |
    sed 's/.*candles=\([0-9]*\).*/\1/')
  b=$({ grep -o 'chart: panel=2 BTCUSDT interval=60 candles=[0-9]* .* live=true' "$1" 2>/dev/null || true; } | tail -1 |
    sed 's/.*candles=\([0-9]*\).*/\1/')
  a=${a:-0}
  b=${b:-0}
  echo $((a < b ? a : b))
}

# The bubble DOM's workspace: one bubble DOM filling the window.
bubble_workspace() {
  printf '[workspace]\nname = "main"\nactive_window = 0\n\n'
  printf '[[workspace.windows]]\nid = 1\nname = "main"\nsymbol = "BTCUSDT"\nkind = "main"\n\n'
  printf '[[workspace.windows.panels]]\nid = 1\nkind = "bubble_dom"\nsymbol = "BTCUSDT"\ntick_group = 1\nheader_hidden = false\n\n'
  printf '[workspace.windows.content]\ntype = "leaf"\npanel_id = 1\n\n'
}

# Prints of the bubble DOM's last dispatch line once it shows a footprint cell, else 0.
bubble_prints_live() {
  local line prints cell
  line=$({ grep -o 'bubble-dom: panel=[0-9]* BTCUSDT .* prints=[0-9]* max_cell=[0-9]*' "$1" 2>/dev/null || true; } |
    tail -1)
  prints=$(sed -n 's/.*prints=\([0-9]*\) .*/\1/p' <<<"$line")
  cell=$(sed -n 's/.*max_cell=\([0-9]*\)$/\1/p' <<<"$line")
  [[ "${cell:-0}" -gt 0 ]] && echo "${prints:-0}" || echo 0
}

# CPU ticks (user and system) of the process PID: all its threads, then those of its own (the
# software rasteriser's worker threads left out).
cpu_ticks() {
  local all own=0 t
  all=$(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat")
  for t in /proc/"$1"/task/*; do
    grep -Eq '^(llvmpipe|softpipe)' "$t/comm" 2>/dev/null && continue
    own=$((own + $(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "$t/stat" 2>/dev/null || echo 0)))
  done
  echo "$all $own"
}

# Samples PID every minute for MINUTES minutes into OUT.tsv: resident memory and its anonymous
# part (MiB; file pages of the libraries come and go with the machine's page cache) and the CPU
# share of a core over that minute (process CPU time, not wall share), all threads and its own.
live_samples() {
  local pid=$1 minutes=$2 out=$3 hz start m rss anon a0 o0 a1 o1 t0 t1
  hz=$(getconf CLK_TCK)
  printf 'minute\trss_mib\tanon_mib\tcpu_pct\town_cpu_pct\n' >"$out"
  start=$(date +%s)
  read -r a0 o0 < <(cpu_ticks "$pid")
  t0=$(date +%s.%N)
  for ((m = 1; m <= minutes; m++)); do
    t1=$((start + 60 * m - $(date +%s)))
    [[ $t1 -gt 0 ]] && sleep $t1
    kill -0 "$pid" 2>/dev/null || { echo "screenshot: Korvid ended at minute $m" >&2; exit 1; }
    read -r a1 o1 < <(cpu_ticks "$pid")
    t1=$(date +%s.%N)
    rss=$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
    anon=$(awk '/^RssAnon:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
    awk -v m=$m -v r="$rss" -v n="$anon" -v a=$((a1 - a0)) -v o=$((o1 - o0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
      'BEGIN { dt = t1 - t0; printf "%d\t%s\t%s\t%.2f\t%.2f\n", m, r, n, 100 * a / hz / dt, 100 * o / hz / dt }' >>"$out"
    a0=$a1 o0=$o1 t0=$t1
  done
}

# MODE (panels, bubble, chart or live) OUT.png [build dir] [--hold S]: see --panels and --chart above.
panels_screenshot() {
  mode=$1
  shift
  usage="usage: tools/screenshot.sh --$mode OUT.png [build dir] [--hold S]"
  out=${1:?$usage}
  shift
  build=build
  hold=""
  money=0
  minutes=60
  trades=""
  [[ $mode == live ]] && usage="usage: tools/screenshot.sh --live OUT.png [build dir] [--minutes M] [--trades R]"
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --hold) hold=${2:?$usage}; shift 2 ;;
      --money) money=1; shift ;;
      --minutes) minutes=${2:?$usage}; shift 2 ;;
      --trades) trades=${2:?$usage}; shift 2 ;;
      *) build=$1; shift ;;
    esac
  done
  [[ -z "$hold" || "$hold" =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 1; }
  [[ "$minutes" =~ ^[0-9]+$ && "$minutes" -ge 1 ]] || { echo "$usage" >&2; exit 1; }
  for t in import xwininfo Xvfb; do
    command -v "$t" >/dev/null || { echo "screenshot: $t is missing (tools/setup.sh)" >&2; exit 1; }
  done
  cmake --build "$build" --target Korvid panels_feed >/dev/null
  stem=${out%.png}
  work=$(mktemp -d)
  xvfb_pid=""
  feed_pid=""
  korvid_pid=""
  stop_pid() { [[ -n "$1" ]] && kill -TERM "$1" 2>/dev/null && wait "$1" 2>/dev/null || true; }
  cleanup() {
    stop_pid "$korvid_pid"
    stop_pid "$feed_pid"
    stop_pid "$xvfb_pid"
    rm -rf "$work"
  }
  trap cleanup EXIT

  xvfb_screen=1280x800x24
  [[ $mode == chart || $mode == live ]] && xvfb_screen=1920x1080x24
  start_xvfb

  feed_seconds=$((${hold:-0} + 300))
  [[ $mode == live ]] && feed_seconds=$((minutes * 60 + 300))
  "$build/bin/panels_feed" --seconds $feed_seconds ${trades:+--trades-per-second "$trades"} \
    >"$work/feed.out" 2>"$work/feed.err" &
  feed_pid=$!
  for _ in $(seq 100); do
    grep -q '^ws ' "$work/feed.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^ws ' "$work/feed.out" || { echo "screenshot: the feed did not start" >&2; cat "$work/feed.err" >&2; exit 1; }
  export KORVID_BINANCE_FUTURES_REST=$(awk '$1 == "rest" { print $2 }' "$work/feed.out")
  export KORVID_BINANCE_FUTURES_WS=$(awk '$1 == "ws" { print $2 }' "$work/feed.out")
  # The print archive on loopback: the feed answers 404 there.
  export KORVID_BINANCE_ARCHIVE=$KORVID_BINANCE_FUTURES_REST
  export KORVID_BINANCE_ARCHIVE_MIRROR=$KORVID_BINANCE_FUTURES_REST

  mkdir -p "$work/base/config"
  # Not a first start: the first-run wizard would cover the panels.
  printf 'first_run_done = true\n' >"$work/base/config/app.toml"
  cat >"$work/base/config/connections.toml" <<'TOML'
[connection]
active = 0
demo = false

[[connection.items]]
id = 1
kind = "binance"
name = "Binance Futures"
addr = ""
market = "futures"
api_key = ""
api_secret = ""
dust_usd = 1.0
autoconnect = true
demo_on = false
TOML
  [[ $mode == chart ]] && chart_toml >"$work/base/config/chart.toml"
  # The main window's size is the app settings' record, not the workspace's.
  [[ $mode == chart ]] &&
    printf '[main_window]\nx = 40.0\ny = 40.0\nwidth = 1600.0\nheight = 900.0\nmaximized = false\n' \
      >>"$work/base/config/app.toml"
  [[ $mode == live ]] &&
    printf '[main_window]\nx = 40.0\ny = 40.0\nwidth = 1800.0\nheight = 1000.0\nmaximized = false\n' \
      >>"$work/base/config/app.toml"
  if [[ $mode == bubble ]]; then
    mkdir -p "$work/base/config/panels"
    printf '[bubble_dom]\nfootprint_sec = 60\nprint_style = "dots"\nprint_distance = 6.0\nshow_profile = true\nring_spread = false\n' \
      >"$work/base/config/panels/bubble_dom.toml"
    [[ $money == 1 ]] && printf 'volume_in_money = true\n' >>"$work/base/config/panels/bubble_dom.toml"
  fi
  case $mode in
    chart) chart_workspace ;;
    bubble) bubble_workspace ;;
    live) panels_workspace "dom tape heatmap chart" "0.22, 0.16, 0.31, 0.31" ;;
    *) panels_workspace ;;
  esac >"$work/base/config/workspace.toml"
  export ZELK_CONFIG_DIR="$work/base"
  export KORVID_SEAL_KEY_FILE="$work/seal/master.key"
  export KORVID_A11Y_DUMP="$work/a11y.json"
  export SPDLOG_LEVEL="info,korvid::ui::render::panels::heatmap::dispatch=debug"
  [[ $mode == chart ]] && export SPDLOG_LEVEL="info,korvid::ui::render::panels::chart::dispatch=debug"
  [[ $mode == bubble ]] && export SPDLOG_LEVEL="info,korvid::ui::render::panels::bubble_dom::dispatch=debug"
  # The live run logs as a user's would: per-frame dispatch lines would be measured too.
  [[ $mode == live ]] && export SPDLOG_LEVEL=info
  export KORVID_LOG_STYLE=never

  "$build/bin/Korvid" 2>"$stem.log" &
  korvid_pid=$!
  if [[ $mode == live ]]; then
    # The pointer off the window, as when the user watches (a hovered heatmap draws its
    # crosshair and readout). Once the window is up: until Korvid connects, the server resets
    # when a client leaves, and with it the pointer.
    for _ in $(seq 300); do
      xwininfo -name KORVID >/dev/null 2>&1 && break
      sleep 0.1
    done
    command -v xdotool >/dev/null && xdotool mousemove 1910 1070
    live_samples "$korvid_pid" "$minutes" "$stem.tsv"
  fi
  columns=0
  need=20
  [[ $mode == chart || $mode == bubble ]] && need=40
  for _ in $(seq 900); do  # at most 90 s
    if [[ $mode == live ]]; then
      columns=$need
    elif [[ $mode == chart ]]; then
      columns=$(chart_bars_live "$stem.log")
      # And the footprint's print window loaded.
      grep -q 'footprint window: binance:futures BTCUSDT 60s' "$stem.log" 2>/dev/null || columns=0
    elif [[ $mode == bubble ]]; then
      columns=$(bubble_prints_live "$stem.log")
    else
      columns=$({ grep -o 'heatmap: panel=[0-9]* BTCUSDT .* total=[0-9]*' "$stem.log" 2>/dev/null || true; } |
        tail -1 | sed 's/.*total=//')
    fi
    [[ "${columns:-0}" -ge $need ]] && break
    kill -0 "$korvid_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ "${columns:-0}" -lt $need ]]; then
    echo "screenshot: the $mode did not reach $need (${columns:-0}); see $stem.log" >&2
    exit 1
  fi
  sleep 0.6  # the frame of the 20th column is on screen and the dump is rewritten
  geom=$(xwininfo -name KORVID)
  wx=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$geom")
  wy=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$geom")
  ww=$(awk '/Width:/ { print $2 }' <<<"$geom")
  wh=$(awk '/Height:/ { print $2 }' <<<"$geom")
  import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$out"
  "$build/bin/panels_feed" --rects "$KORVID_A11Y_DUMP" "$wx" "$wy" "$ww" "$wh" >"$stem.json"
  if [[ $mode == chart ]]; then
    cp "$KORVID_A11Y_DUMP" "$stem.a11y.json"
    python3 - "$stem.json" "$chart_up" "$chart_down" <<'PY'
import json, sys
path, up, down = sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3])
with open(path, encoding="utf-8") as f:
    doc = json.load(f)
doc["colors"] = {"candle_up": up, "candle_down": down}
with open(path, "w", encoding="utf-8") as f:
    json.dump(doc, f, ensure_ascii=False)
# The scene is a candle chart and a footprint chart: a rect without its type is a fault.
types = sorted(p.get("type", "none") for p in doc["panels"] if p["kind"] == "Chart")
if types != ["candles", "footprint"]:
    sys.exit(f"screenshot: the charts' types are {types}, not a candle chart and a footprint chart")
PY
  fi
  if [[ -n "$hold" ]]; then
    echo "DISPLAY=$DISPLAY"
    kill -USR1 "$feed_pid"
    sleep "$hold"
  fi
  kill -TERM "$korvid_pid"
  status=0
  wait "$korvid_pid" || status=$?
  korvid_pid=""
  if [[ $status -ne 0 ]]; then
    echo "screenshot: Korvid exited with status $status; see $stem.log" >&2
    exit 1
  fi
  echo "$out"
}


case "${1:-}" in
  --panels)
    shift
    panels_screenshot panels "$@"
    exit 0
    ;;
  --chart)
    shift
    panels_screenshot chart "$@"
    exit 0
    ;;
  --bubble)
    shift
    panels_screenshot bubble "$@"
    exit 0
    ;;
  --live)
    shift
    panels_screenshot live "$@"
    exit 0
    ;;
  --scene)
    scene=${2:?usage: tools/screenshot.sh --scene kit|windows|dock|trade|connections|launcher|drawings|notes|info|dialogs|bubble|settings OUT [build dir]}
    case "$scene" in
      kit)
        out=${3:?usage: tools/screenshot.sh --scene kit OUT.png [build dir]}
        build=${4:-build}
        cmake --build "$build" --target korvid_screenshot >/dev/null
        exec "$build/tools/korvid_screenshot" --scene kit "$out"
        ;;
      windows)
        dir=${3:?usage: tools/screenshot.sh --scene windows DIR [build dir]}
        build=${4:-build}
        cmake --build "$build" --target korvid_windows_scene >/dev/null
        exec "$build/tools/korvid_windows_scene" "$dir"
        ;;
      dock)
        out=${3:?usage: tools/screenshot.sh --scene dock OUT.png [build dir]}
        build=${4:-build}
        cmake --build "$build" --target korvid_dock_scene >/dev/null
        exec "$build/tools/korvid_dock_scene" "$out"
        ;;
      trade)
        dir=${3:?usage: tools/screenshot.sh --scene trade DIR [build dir]}
        build=${4:-build}
        cmake --build "$build" --target korvid_trade_scene >/dev/null
        exec "$build/tools/korvid_trade_scene" "$dir"
        ;;
      connections)
        dir=${3:?usage: tools/screenshot.sh --scene connections DIR [build dir]}
        build=${4:-build}
        cmake --build "$build" --target korvid_connections_scene >/dev/null
        mkdir -p "$dir"
        status=0
        KORVID_LOG_STYLE=never "$build/tools/korvid_connections_scene" "$dir" 2>"$dir/scene.log" || status=$?
        if [[ $status -ne 0 ]]; then
          tail -20 "$dir/scene.log" >&2
          exit 1
        fi
        exit 0
        ;;
      bubble)
        dir=${3:?usage: tools/screenshot.sh --scene bubble DIR [build dir]}
        build=${4:-build}
        cmake --build "$build" --target Korvid panels_feed >/dev/null
        exec python3 "$(dirname "$0")/bubble_scene.py" "$dir" "$build"
        ;;
      notes | info | dialogs | settings | drawings)
        dir=${3:?usage: tools/screenshot.sh --scene $scene DIR [build dir]}
        build=${4:-build}
        cmake --build "$build" --target korvid_app_scenes >/dev/null
        mkdir -p "$dir"
        status=0
        env -u DISPLAY KORVID_LOG_STYLE=never "$build/tools/korvid_app_scenes" "$scene" "$dir" 2>"$dir/scene.log" || status=$?
        if [[ $status -ne 0 ]]; then
          grep -E "^(scenes|$scene scene): " "$dir/scene.log" >&2 || tail -20 "$dir/scene.log" >&2
          exit 1
        fi
        exit 0
        ;;
      launcher)
        dir=${3:?usage: tools/screenshot.sh --scene launcher DIR [build dir]}
        build=${4:-build}
        cmake --build "$build" --target KorvidLogin fake_release >/dev/null
        mkdir -p "$dir"
        python3 tests/journeys/journeys.py LauncherUpdates --build "$build" >"$dir/journey.txt" 2>&1 || {
          tail -20 "$dir/journey.txt" >&2
          exit 1
        }
        shots="$build/journeys/LauncherUpdates"
        for name in offer downloading failed card; do
          cp "$(ls "$shots"/[0-9][0-9]-"$name".png | tail -1)" "$dir/$name.png"
        done
        cp "$shots/offer/base/config/launcher.log" "$dir/launcher.log"
        exit 0
        ;;
      *) echo "screenshot: unknown scene $scene" >&2; exit 1 ;;
    esac
    ;;
esac

if [[ "${1:-}" != "--app" ]]; then
  out=${1:-korvid-render.png}
  build=${2:-build}
  cmake --build "$build" --target korvid_screenshot >/dev/null
  exec "$build/tools/korvid_screenshot" "$out"
fi

out=${2:?usage: tools/screenshot.sh --app OUT.png [build dir]}
build=${3:-build}
command -v import >/dev/null || { echo "screenshot: ImageMagick's import is missing (tools/setup.sh)" >&2; exit 1; }
cmake --build "$build" --target Korvid >/dev/null
bin="$build/bin/Korvid"
work=$(mktemp -d)
xvfb_pid=""
korvid_pid=""
cleanup() {
  [[ -n "$korvid_pid" ]] && kill -TERM "$korvid_pid" 2>/dev/null && wait "$korvid_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  start_xvfb
fi
if [[ -z "${ZELK_CONFIG_DIR:-}" ]]; then
  export ZELK_CONFIG_DIR="$work/base"
  export KORVID_SEAL_KEY_FILE="$work/seal/master.key"
fi
export KORVID_A11Y_DUMP="$work/a11y.json"

"$bin" 2>"$work/korvid.log" &
korvid_pid=$!
for _ in $(seq 300); do
  grep -Eq '"surface": ?"KORVID"' "$KORVID_A11Y_DUMP" 2>/dev/null && break
  kill -0 "$korvid_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -Eq '"surface": ?"KORVID"' "$KORVID_A11Y_DUMP" 2>/dev/null; then
  echo "screenshot: the main window did not appear; the program's log:" >&2
  cat "$work/korvid.log" >&2
  exit 1
fi
sleep 0.5  # the first frames are presented after the dump is written
import -window root "$out"
kill -TERM "$korvid_pid"
status=0
wait "$korvid_pid" || status=$?
korvid_pid=""
if [[ $status -ne 0 ]]; then
  echo "screenshot: Korvid exited with status $status" >&2
  cat "$work/korvid.log" >&2
  exit 1
fi
echo "$out"
