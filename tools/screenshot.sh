#!/usr/bin/env bash
# Draws the renderer's demo scene (every rect shape, a textured image, sans and monospace
# text on the main and the overlay pass) in a real SDL window and saves it as a PNG.
#   tools/screenshot.sh [out.png] [build dir]
# Without DISPLAY the program starts its own Xvfb and stops it afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-korvid-render.png}
build=${2:-build}
cmake --build "$build" --target korvid_screenshot >/dev/null
exec "$build/tools/korvid_screenshot" "$out"
