#!/usr/bin/env bash
# Fails, naming file and line, on an include that runs from a lower folder of src/korvid to a
# higher one (main.cpp, app, ui, trading, history_load, adapters, core, then the folders below
# core), from one room (a panel kind or a dialog) into another, from a shared layer below the
# rooms (ui/kit, dock, model, render, input, a11y, history, trade_entry, the files of ui/panels/,
# the common folders of ui/panels/ and ui/dialogs/) into a room (or into the trade entry, which
# the rooms build on), or both ways between two folders outside the rooms (a cycle). Seconds, no
# build.
set -euo pipefail
cd "$(dirname "$0")/.."

grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"korvid/' src/korvid |
awk '
  # The layer of a file: its top folder, under ui/ its second (a room: its third); a file in no folder is ".".
  function layer(p,   n, a) {
    n = split(p, a, "/")
    if (a[1] != "ui" || n < 3) return n < 2 ? "." : a[1]
    if ((a[2] == "panels" || a[2] == "dialogs") && n > 3) return a[1] "/" a[2] "/" a[3]
    return a[1] "/" a[2]
  }
  # The rank of a top folder, top to bottom; the folders below core share one (their cycles are
  # caught below). A folder not listed has none.
  function rank(top) {
    if (top == "main.cpp") return 1
    if (top == "app") return 2
    if (top == "ui") return 3
    if (top == "trading") return 4
    if (top == "history_load") return 5
    if (top == "adapters") return 6
    if (top == "core") return 7
    if (top ~ /^(texts|net|settings|common|runtime|util)$/) return 8
    return 0
  }
  # A room: a panel kind or a dialog; the folders named common under them are shared layers.
  function room(l) { return l ~ /^ui\/(panels|dialogs)\// && l !~ /\/common$/ }
  {
    split($0, part, ":")
    file = part[1]; line = part[2]
    target = $0; sub(/^[^"]*"korvid\//, "", target); sub(/".*$/, "", target)
    from = file; sub(/^src\/korvid\//, "", from)
    why = ""
    if (from ~ /^core\// && target ~ /^(adapters|app|history_load|trading|ui)\//)
      why = "core/ may not include " target
    else if (from ~ /^settings\// && target ~ /^core\//)
      why = "settings/ may not include core/"
    else if (from ~ /^adapters\// && target ~ /^(ui|app|trading|history_load)\//)
      why = "adapters/ may not include " target
    else if (from ~ /^ui\// && from !~ /^ui\/app\// && target ~ /^ui\/app\//)
      why = "only ui/app/ includes ui/app/"
    else if ((from ~ /^ui\/(kit|dock|model|render|input|a11y|history|trade_entry)\// || from ~ /^ui\/panels\/[^\/]+$/ ||
              from ~ /^ui\/(panels|dialogs)\/common\//) &&
             target ~ /^ui\/((panels|dialogs)\/[^\/]+|trade_entry)\// && target !~ /^ui\/(panels|dialogs)\/common\// &&
             layer(from) != layer(target))
      why = "a shared layer below the rooms may not include a room"
    else if (from ~ /^ui\/(panels|dialogs)\/[^\/]+\// && target ~ /^ui\/(panels|dialogs)\/[^\/]+\//) {
      split(from, fa, "/"); split(target, ta, "/")
      room_a = fa[2] "/" fa[3]; room_b = ta[2] "/" ta[3]
      if (ta[3] != "common" && room_a != room_b)
        why = "room " room_a " may not include room " room_b
    }
    if (why == "") {
      split(from, fa, "/"); split(target, ta, "/")
      rf = rank(fa[1]); rt = rank(ta[1])
      if (rf && rt && rt < rf) why = fa[1] "/ may not include " ta[1] "/, a higher layer"
    }
    if (why != "") { printf "%s:%s: upward include of \"korvid/%s\": %s\n", file, line, target, why; bad++ }
    lf = layer(from); lt = layer(target)
    if (lf != lt && !((lf, lt) in edge)) edge[lf, lt] = file ":" line ": includes \"korvid/" target "\""
  }
  END {
    for (k in edge) {
      split(k, ab, SUBSEP)
      if (ab[1] < ab[2] && !room(ab[1]) && !room(ab[2]) && ((ab[2], ab[1]) in edge)) {
        printf "%s\n%s\nlayering: %s and %s include each other\n", edge[k], edge[ab[2], ab[1]], ab[1], ab[2]; bad++
      }
    }
    if (bad) { printf "layering: %d upward include(s) or cycle(s)\n", bad; exit 1 }
    print "layering: no upward include"
  }'
