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
# Without DISPLAY they start their own Xvfb and stop it afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  --scene)
    scene=${2:?usage: tools/screenshot.sh --scene kit|windows|dock OUT [build dir]}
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
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
  done
  [[ -s "$work/display" ]] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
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
