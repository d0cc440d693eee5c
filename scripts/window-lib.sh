# shellcheck shell=bash
# Shell helpers for the journeys in the real desktop window (sourced, not run). They expect
# XDG_DATA_HOME set to the journey's own folder.

# wait_until SECONDS COMMAND...: runs the command until it succeeds, at most that long.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# The saved record as the page last wrote it (WebKit's local storage, UTF-16 values).
record() {
  local db
  db=$(find "$XDG_DATA_HOME" -path '*localstorage*' -name '*.localstorage' 2>/dev/null | head -n 1)
  [ -n "$db" ] || return 0
  sqlite3 "$db" "select hex(value) from ItemTable where key='korvex.v2'" 2>/dev/null |
    xxd -r -p | iconv -f UTF-16LE -t UTF-8 2>/dev/null || true
}

# field EXPR: one value of the saved record (a Python expression over `d`), empty without one.
field() {
  record | python3 -c 'import json,sys
t=sys.stdin.read()
print(eval(sys.argv[1], {"d": json.loads(t)}) if t else "")' "$1" 2>/dev/null
}

# A visible top-level window by its exact title (the file dialogs: "Exportar", "Abrir").
titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
shown() { [ -n "$(titled "$1")" ]; }
gone() { [ -z "$(titled "$1")" ]; }
main_window() { xdotool search --onlyvisible --classname '^br\.korvex\.app$' 2>/dev/null | head -n 1; }
