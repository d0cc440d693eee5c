# shellcheck shell=bash disable=SC2154  # $pid, $work, $win, $calm: the sourcing script's
# Shell helpers shared by the scripts that drive the desktop window under Xvfb (sourced,
# not run; the scripts set XDG_DATA_HOME to a folder of their own). Everything the program
# writes on its own time (local storage, files, windows, its exit) is waited for with a
# deadline, and a wait that runs out says what it saw last.

failures=0
fail() { echo "FALHOU: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# A blinking caret changes what a window shows on its own: in the scripts' own settings folder,
# GTK's carets (its dialogs' and the web view's) stay lit.
if [ -n "${XDG_CONFIG_HOME:-}" ] && [ -n "${work:-}" ] && [[ "$XDG_CONFIG_HOME" == "$work"/* ]]; then
  mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
  printf '[Settings]\ngtk-cursor-blink=false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
fi

# wait_until SECONDS PROBE [ARGS...]: runs PROBE every 0.1 s until it succeeds, at most
# SECONDS. What PROBE printed on its last try stays in $seen, for the failure's message.
# PROBE runs in a subshell: it reports, it changes nothing in this shell.
seen=
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while :; do
    if seen=$("$@" 2>&1); then return 0; fi
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# expect SECONDS WHAT PROBE [ARGS...]: wait_until; when the time runs out, a failure naming
# WHAT and the last value seen. Its status is the wait's (`|| true` where the script goes on).
expect() {
  local limit=$1 what=$2
  shift 2
  wait_until "$limit" "$@" && return 0
  fail "$what (após $limit s; último valor: ${seen:-nada})"
  return 1
}

# What the window shows only for a while (a notice that goes after a few seconds) is watched
# from before the action that brings it, so that it is seen however long the steps after the
# action take; a look after them would find it gone.
# watch NAME PROBE [ARGS...]: runs PROBE over and over in the background from now on, until
# `unwatch NAME` (or the end of $work), noting each value it prints in $work/watch-NAME as
# "+ VALUE" when PROBE succeeded then and "- VALUE" when not, a value only when it changed.
watch() {
  local name=$1 log=$work/watch-$1 first out
  shift
  # The first look is taken here, before the caller goes on to the action: what the window
  # showed before it.
  if out=$("$@" 2>&1); then first="+ $out"; else first="- $out"; fi
  printf '%s\n' "$first" >"$log"
  touch "$log.on"
  (
    last=$first
    while [ -e "$log.on" ]; do
      if out=$("$@" 2>&1); then now="+ $out"; else now="- $out"; fi
      if [ "$now" != "$last" ]; then printf '%s\n' "$now" >>"$log" || exit 0; last=$now; fi
      sleep 0.05
    done
  ) &
  eval "watcher_$name=\$!"
}
# unwatch NAME: ends the watch and waits for it; what it noted stays.
unwatch() {
  local p
  eval "p=\${watcher_$1:-}"
  rm -f "$work/watch-$1.on"
  [ -z "$p" ] || wait "$p" 2>/dev/null || true
}
# watched NAME: success once the watch NAME has seen its probe succeed after it had failed:
# something the action brought, not what the window already showed when the watch began (a
# notice of an earlier step still up). Prints the value printed then, or the last one noted.
watched() {
  local log=$work/watch-$1
  if awk '/^- / { failed = 1 } failed && /^\+ / { print; found = 1; exit } END { exit !found }' "$log" 2>/dev/null; then
    return 0
  fi
  tail -n 1 "$log" 2>/dev/null || echo "nada visto"
  return 1
}

# is VALUE COMMAND [ARGS...]: prints what COMMAND prints; succeeds when that is VALUE.
is() {
  local want=$1 got
  shift
  got=$("$@" 2>/dev/null) || true
  printf '%s' "$got"
  [ "$got" = "$want" ]
}

# differs VALUE COMMAND [ARGS...]: prints what COMMAND prints; succeeds when that is neither
# empty nor VALUE (something has changed from VALUE).
differs() {
  local before=$1 got
  shift
  got=$("$@" 2>/dev/null) || true
  printf '%s' "$got"
  [ -n "$got" ] && [ "$got" != "$before" ]
}

# nonempty COMMAND [ARGS...]: prints what COMMAND prints; succeeds when that is not empty.
nonempty() {
  local got
  got=$("$@" 2>/dev/null) || true
  printf '%s' "$got"
  [ -n "$got" ]
}

# file_written PATH: its size, and success once it holds something.
file_written() {
  if [ -s "$1" ]; then stat -c '%s bytes' "$1"; else echo "vazio ou ausente"; return 1; fi
}

# present PATH: success once PATH exists, even empty ("ausente" before).
present() {
  [ -e "$1" ] && return 0
  echo ausente
  return 1
}

# log_has LOG TEXT: success once LOG holds TEXT; before, its last line.
log_has() {
  grep -qF -- "$2" "$1" 2>/dev/null && return 0
  tail -n 1 "$1" 2>/dev/null || echo "sem log"
  return 1
}
# wait_for LOG TEXT SECONDS: until LOG holds TEXT; the log's last line in $seen.
wait_for() { wait_until "$3" log_has "$1" "$2"; }

# exited PID: success once the process has ended ("vivo" while it runs).
exited() {
  kill -0 "$1" 2>/dev/null || return 0
  echo vivo
  return 1
}

# wait_exit PID SECONDS: sets $rc to the process's exit code, or 124 when it still runs
# after SECONDS (it is left running).
# shellcheck disable=SC2034  # $rc is the caller's
wait_exit() {
  rc=0
  if ! wait_until "$2" exited "$1"; then
    rc=124
    return
  fi
  wait "$1" 2>/dev/null || rc=$?
}

# alive: a program started as $pid (its log in $work/korvex.log) that died on the way ends
# the script with what it wrote.
alive() {
  kill -0 "$pid" 2>/dev/null && return 0
  local rc=0
  wait "$pid" || rc=$?
  pid=
  fail "build/korvex terminou no meio do teste (código $rc)"
  echo "--- korvex.log"
  cat "$work/korvex.log"
  exit 1
}
# key KEY...: keys pressed in the main window $win.
key() {
  alive
  xdotool windowfocus --sync "$win" key --clearmodifiers "$@"
}

# A visible top-level window by its exact title; its id, or nothing.
titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
shown() { nonempty titled "$1"; }
gone() {
  local id
  id=$(titled "$1")
  [ -z "$id" ] && return 0
  echo "janela $id ainda na tela"
  return 1
}
# The main window's id once it can be seen: mapped, and not shaped to nothing (the program
# maps it so while the page paints its first frame); nothing before.
main_window() {
  local id
  id=$(xdotool search --onlyvisible --classname '^br\.korvex\.app$' 2>/dev/null | head -n 1)
  [ -n "$id" ] || return 0
  xwininfo -id "$id" -shape 2>/dev/null | grep -q 'Window shape extents: *0x0+' && return 0
  echo "$id"
}

# colours FILE [GEOMETRY]: the number of colours in a PNG, or in its WxH+X+Y part (a blank
# window has one or two).
colours() {
  if [ -n "${2:-}" ]; then convert "$1" -crop "$2" +repage -format '%k' info: 2>/dev/null
  else identify -format '%k' "$1" 2>/dev/null; fi
}

# The page's saved record (WebKit's local storage under $XDG_DATA_HOME, UTF-16 values), as
# the web process last wrote it to disk; nothing before the first write.
record() {
  local db
  db=$(find "$XDG_DATA_HOME" -path '*localstorage*' -name '*.localstorage' 2>/dev/null | head -n 1)
  [ -n "$db" ] || return 0
  sqlite3 "$db" "select hex(value) from ItemTable where key='korvex.v2'" 2>/dev/null |
    xxd -r -p | iconv -f UTF-16LE -t UTF-8 2>/dev/null || true
}
# field EXPR: one value of the saved record, a Python expression over `d`
# (e.g. 'd["ativa"]'); nothing before the first write.
field() {
  record | python3 -c 'import json,sys
t=sys.stdin.read()
print(eval(sys.argv[1], {"d": json.loads(t)}) if t else "")' "$1" 2>/dev/null
}
# field_is EXPR VALUE: prints the field; success when it is VALUE.
field_is() { is "$2" field "$1"; }

# history_sizes: the "jogos" of each finished run in the saved history, one a line.
history_sizes() { record | python3 -c 'import json,sys
t=sys.stdin.read()
print("\n".join(str(h["jogos"]) for h in (json.loads(t).get("historico", []) if t else [])))'; }
# runs_in_history N: the sizes saved so far; success once there are N of them.
runs_in_history() {
  local sizes
  sizes=$(history_sizes)
  echo "${sizes//$'\n'/ }"
  [ "$(grep -c . <<<"$sizes")" -ge "$1" ]
}

# The page draws its dialogs over a dimmed backdrop: one pixel of the main window's side bar,
# in its empty part, tells whether one is up. `calm` is that pixel with no dialog.
probe() {
  # shellcheck disable=SC2034  # the geometry names all its values
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root -crop "1x1+$((X + 12))+$((Y + HEIGHT * 4 / 5))" -depth 8 txt:- 2>/dev/null |
    grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1 || true
}
page_dialog() {
  local p
  p=$(probe)
  echo "$p"
  [ "$p" != "$calm" ]
}
no_page_dialog() { is "$calm" probe; }

# The fixture scripts' copies of the program. launch NAME SCENARIO [VAR=VALUE...]: starts
# ${program:-$bin} in the background with the test page's scenario; its log is
# $work/NAME.log, its pid in $launched (and in $pids, for the cleanup).
launch() {
  local name=$1 scenario=$2
  shift 2
  env KORVEX_TEST_SCENARIO="$scenario" KORVEX_TEST_GO="$work/go-$name" "$@" \
    "${program:-$bin}" >"$work/$name.log" 2>&1 &
  launched=$!
  pids+=("$launched")
}
# go NAME STEP: lets the copy NAME take its next step.
go() { touch "$work/go-$1.$2"; }
show_log() { echo "--- $1.log"; cat "$work/$1.log"; }
# reports_ok NAME: a failure for each check the test page of copy NAME reported failed.
reports_ok() {
  if grep -q '^REPORT fail' "$work/$1.log"; then
    fail "$1: $(grep '^REPORT fail' "$work/$1.log" | tr '\n' ' ')"
  fi
}

# The page's palettes as the window draws them (custom properties of its two themes): the
# background (--color-bg), the title and footer bars' surface (--color-surface) and the
# accent (--color-accent), in which the keyboard's focus ring is drawn.
# shellcheck disable=SC2034  # the scripts name some of them themselves
BG_LIGHT='#F2F2F3' BG_DARK='#17191B'
SURFACE_LIGHT='#E9E9EA' SURFACE_DARK='#1F2224'
ACCENT_LIGHT='#5980A6' ACCENT_DARK='#6D93BA'
# in_theme LIGHT DARK: the one of the theme the window shows ($calm is its background).
in_theme() { if [ "${calm^^}" = "$BG_DARK" ]; then echo "$2"; else echo "$1"; fi; }

# A picture is judged only in the part of the window it is about: the page redraws its
# "Sistema" panel every second wherever a dialog does not cover it, so what the whole window
# shows changes on its own. Parts of the screen are geometries WxH+X+Y.
# window_box WINDOW: the window's part of the screen.
window_box() {
  # shellcheck disable=SC2034  # the geometry names all its values
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "${WIDTH}x${HEIGHT}+$X+$Y"
}
# dialog_box: the part of the screen the page's top dialog covers, its frame's border
# included; nothing when no dialog is up or when what looks like one is not centred in the
# window (as the page centres every dialog). The top dialog's backdrop dims everything else,
# so the page's background and bar colours ($calm and its surface; dimmed, no colour of the
# light theme becomes either) show only inside that dialog's frame.
dialog_box() {
  local box W H X Y found w h x y
  box=$(window_box "$win")
  read -r W H X Y <<<"${box//[x+]/ }"
  found=$(import -window root -crop "$box" +repage png:- 2>/dev/null |
    convert png:- -alpha off -fill white -opaque "$calm" -opaque "$(in_theme "$SURFACE_LIGHT" "$SURFACE_DARK")" \
      -fill black +opaque white -format '%@' info: 2>/dev/null) || true
  [[ "$found" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || { echo "sem diálogo (${found:-nada})"; return 1; }
  w=$((BASH_REMATCH[1] + 2)) h=$((BASH_REMATCH[2] + 2)) x=$((BASH_REMATCH[3] - 1)) y=$((BASH_REMATCH[4] - 1))
  if ((w < 40 || h < 40 || (2 * x + w - W) ** 2 > 4 || (2 * y + h - H) ** 2 > 4)); then
    echo "sem diálogo centrado (${w}x$h+$x+$y na janela ${W}x$H)"
    return 1
  fi
  echo "${w}x$h+$((X + x))+$((Y + y))"
}
# region_picture REGION: a signature of what that part of the screen shows now.
region_picture() { import -window root -crop "$1" +repage -format '%#' info:- 2>/dev/null || true; }
# settled PROBE [ARGS...]: what PROBE prints once three looks in a row have succeeded and
# printed the same (what that part of the window had to draw is drawn); after 10 s the last
# look, and failure.
settled() {
  local deadline=$((SECONDS + 10)) a='' b='' c
  while :; do
    c=$("$@" 2>/dev/null) || c="!${c:-falhou}"
    if [ -n "$c" ] && [ "${c:0:1}" != '!' ] && [ "$c" = "$b" ] && [ "$b" = "$a" ]; then break; fi
    if ((SECONDS >= deadline)); then
      printf '%s' "${c#!}"
      return 1
    fi
    a=$b b=$c
    sleep 0.05
  done
  printf '%s' "$c"
}
# The keyboard's focus ring is a line of the theme's accent colour around the control that
# has the focus.
# ring_mask REGION FILE: the accent pixels of that part of the screen, white on black, saved as
# FILE; prints its signature.
ring_mask() {
  import -window root -crop "$1" +repage png:- 2>/dev/null |
    convert png:- -alpha off -fill black +opaque "$(in_theme "$ACCENT_LIGHT" "$ACCENT_DARK")" -fill white +opaque black "$2" 2>/dev/null &&
    identify -format '%#' "$2" 2>/dev/null
}
# new_ring REGION BEFORE: the number of accent pixels in that part of the screen now that
# the mask BEFORE (from ring_mask) did not have; success once they are as many as a ring
# around the smallest control (the focus has gone somewhere and is shown there).
new_ring() {
  local n
  if ! ring_mask "$1" "$work/ring-now.png" >/dev/null; then
    echo "sem imagem da tela"
    return 1
  fi
  n=$(convert "$work/ring-now.png" "$2" -compose minus_src -composite -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)
  echo "${n:-?} pixels novos na cor do anel"
  ((${n:-0} >= 30))
}
# ring_line REGION: the most accent pixels in one column of that part of the screen; success
# once they run at least half its height (the ring around a tall box, the table's, is up).
ring_line() {
  local w=${1%%x*} h=${1#*x} n
  h=${h%%+*}
  n=$(ring_mask "$1" "$work/ring-line.png" >/dev/null &&
    convert "$work/ring-line.png" -scale "${w}x1!" -format "%[fx:int(maxima*$h+0.5)]" info: 2>/dev/null)
  echo "${n:-?} de $h pixels numa coluna"
  ((${n:-0} * 2 >= h))
}

# still_shot FILE: a screenshot of the screen once the top dialog (the whole screen when none
# is up) has finished drawing what it had to draw; whatever it shows after 10 s. Only a
# picture: it checks nothing and never fails.
still_shot() {
  local box=''
  [ -z "${calm:-}" ] || box=$(dialog_box) || box=''
  [ -n "$box" ] || box=$(xdotool getdisplaygeometry | tr ' ' x)+0+0
  settled region_picture "$box" >/dev/null || true
  import -window root "$1" 2>/dev/null || true
}
# shot_at_map SECONDS FILE COMMAND [ARGS...]: polls COMMAND (which prints a window id once
# the window is on screen) without pause and takes a screenshot the moment it does; the id
# in $seen. Fails when no window appears within SECONDS, or when no screenshot can be taken
# by then; $shot_error holds import's last complaint (empty when no window came).
shot_at_map() {
  local deadline=$((SECONDS + $1)) file=$2
  shift 2
  shot_error=
  until seen=$("$@" 2>/dev/null) && [ -n "$seen" ]; do
    ((SECONDS < deadline)) || return 1
  done
  # Under heavy load import has failed once right as the main window came up (its complaint
  # was not kept then); the window was there, and a picture a moment later serves the same
  # check, so it is taken again, and the last complaint is kept for the failure's message.
  # shellcheck disable=SC2034  # $shot_error is the caller's
  until shot_error=$(import -window root "$file" 2>&1); do
    ((SECONDS < deadline)) || return 1
  done
}
