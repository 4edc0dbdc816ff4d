#!/usr/bin/env bash
# Captures what Wertal produces on demo installations, with dates and times masked, so that
# two builds can be compared: a refactoring must leave every file identical.
#
#   scripts/capture-outputs.sh OUTDIR [SIZE...]      capture (sizes: small large capital;
#                                                    default small large; capital is slow)
#   scripts/capture-outputs.sh --compare DIR1 DIR2   print the differences; exit 1 when any
#
# For each size, Paradox and Firebird reporting: `wertal context`; `wertal check` for both
# methods (standard output, --csv, --pdf as text, the .xlsx unpacked); two real exports
# (JST, then units) with their output; the Paradox tables' SHA-256 after them; `wertal
# history`; the export log and manifests; a restore of the newest export and the state after
# it. Uses build/app/wertal and build/tests/wertal_capture_xlsx (or $WERTAL_BIN_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" == "--compare" ]]; then
  [[ $# -eq 3 ]] || { echo "usage: $0 --compare DIR1 DIR2" >&2; exit 2; }
  if diff -r "$2" "$3"; then echo "identical"; else exit 1; fi
  exit 0
fi

[[ $# -ge 1 ]] || { echo "usage: $0 OUTDIR [small|large|capital ...] | --compare DIR1 DIR2" >&2; exit 2; }
out=$(realpath -m "$1")
shift
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(small large)

bin=${WERTAL_BIN_DIR:-$PWD/build}
wertal=$bin/app/wertal
xlsx_tool=$bin/tests/wertal_capture_xlsx
for b in "$wertal" "$xlsx_tool"; do [[ -x $b ]] || { echo "missing $b (build it first)" >&2; exit 1; }; done
command -v pdftotext >/dev/null || { echo "pdftotext missing (poppler-utils)" >&2; exit 1; }

mkdir -p "$out"
work=$(mktemp -d /tmp/wertal-capture.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Our own settings and embedded-Firebird lock directory: nothing of the user's leaks in.
export XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$work/fblock"
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$work/fblock}
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC
password=Tajne123
types=U,S,P,O,K

# Dates and times of today's run, the installation's path and copy-folder stamps; a history state
# line's checksum, which covers the record's own dates.
mask() {
  local inst=$1
  sed -E \
    -e "s#${inst}#INST#g" \
    -e "s#${work}#WORK#g" \
    -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2}[T ][0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]+)?)?(Z|[+-][0-9]{2}:?[0-9]{2})?#DATETIME#g' \
    -e 's#[0-9]{8}[-_T]?[0-9]{6}#STAMP#g' \
    -e "s#$(date -u +%Y-%m-%d)#TODAY#g" \
    -e "s#$(date -u +%d.%m.%Y)#TODAY#g" \
    -e "s#$(date +%Y-%m-%d)#TODAY#g" \
    -e "s#$(date +%d.%m.%Y)#TODAY#g" \
    -e 's#\b[0-9]{2}:[0-9]{2}:[0-9]{2}\b#TIME#g' \
    -e 's#^(STAN;.*;)[0-9A-Za-z]{40,}(\r?)$#\1SUM\2#'
}

# Runs a command, keeping its standard output, standard error and exit code, masked.
run() {
  local name=$1 inst=$2
  shift 2
  local rc=0
  "$@" >"$work/stdout" 2>"$work/stderr" </dev/null || rc=$?
  mask "$inst" <"$work/stdout" >"$dest/$name.out"
  mask "$inst" <"$work/stderr" >"$dest/$name.err"
  echo "$rc" >"$dest/$name.rc"
}

# Like run, with the password on standard input.
run_login() {
  local name=$1 inst=$2
  shift 2
  local rc=0
  printf '%s\n' "$password" | "$@" >"$work/stdout" 2>"$work/stderr" || rc=$?
  mask "$inst" <"$work/stdout" >"$dest/$name.out"
  mask "$inst" <"$work/stderr" >"$dest/$name.err"
  echo "$rc" >"$dest/$name.rc"
}

# The checks of both methods with their CSV, PDF (as text) and workbook (unpacked XML).
checks() {
  local tag=$1 inst=$2 windir=$3 m
  for m in jst units; do
    local base=$tag-check-$m
    run "$base" "$inst" "$wertal" check --windir "$windir" --method "$m" --unit-types "$types" \
      --csv "$work/c.csv" --pdf "$work/c.pdf"
    if [[ -f $work/c.csv ]]; then mask "$inst" <"$work/c.csv" >"$dest/$base.csv"; fi
    if [[ -f $work/c.pdf ]]; then
      pdftotext -layout "$work/c.pdf" - | mask "$inst" >"$dest/$base.pdf.txt"
      pdfinfo "$work/c.pdf" | grep -Ev '^(CreationDate|ModDate|File size):' | mask "$inst" >"$dest/$base.pdfinfo"
    fi
    rm -f "$work/c.csv" "$work/c.pdf"
    local rc=0
    "$xlsx_tool" "$work/c.xlsx" --windir "$windir" --method "$m" --unit-types "$types" \
      >/dev/null 2>"$dest/$base.xlsx.err" || rc=$?
    echo "$rc" >"$dest/$base.xlsx.rc"
    if [[ -f $work/c.xlsx ]]; then
      rm -rf "$work/x" && mkdir "$work/x" && (cd "$work/x" && unzip -qo "$work/c.xlsx")
      find "$work/x" -type f | sort | while read -r f; do
        echo "== ${f#"$work/x/"}"
        xmllint --format "$f" 2>/dev/null || cat "$f"
      done | mask "$inst" >"$dest/$base.xlsx.txt"
      rm -rf "$work/x" "$work/c.xlsx"
    fi
  done
}

# Every table file of the Paradox directory with its SHA-256.
table_sums() {
  local name=$1 data=$2
  (cd "$data" && find . -maxdepth 1 -type f \( -iname '*.db' -o -iname '*.px' -o -iname '*.mb' \
    -o -iname '*.x[0-9g]*' -o -iname '*.y[0-9g]*' \) -print0 | sort -z | xargs -0 -r sha256sum) >"$dest/$name.sha256"
  [[ -s $dest/$name.sha256 ]] || { echo "no Paradox tables in $data" >&2; return 1; }
}

# The export log and each copy's record, masked (the SQLite record as its dump where the sqlite3
# shell is installed); the copied files by their sums.
history_files() {
  local name=$1 inst=$2 data=$3 parent
  parent=$(dirname "$data")
  {
    for d in "$data" "$parent"; do
      [[ -f $d/WERTAL_EKSPORT.LOG ]] && { echo "== log"; mask "$inst" <"$d/WERTAL_EKSPORT.LOG"; }
      if [[ -d $d/WERTAL_KOPIE ]]; then
        (cd "$d/WERTAL_KOPIE" && find . -type f | sort) | while read -r f; do
          echo "== ${f}" | mask "$inst"
          case "$f" in
            *.JSON | *.json | *.txt | *.csv | *.CSV) mask "$inst" <"$d/WERTAL_KOPIE/$f" ;;
            *.SQLITE)
              if command -v sqlite3 >/dev/null; then
                sqlite3 -readonly "$d/WERTAL_KOPIE/$f" .dump | mask "$inst"
              else sha256sum <"$d/WERTAL_KOPIE/$f"; fi
              ;;
            *) sha256sum <"$d/WERTAL_KOPIE/$f" ;;
          esac
        done
      fi
    done
  } >"$dest/$name.txt"
}

capture() {
  local size=$1 kind=$2
  local inst=$work/$size-$kind
  dest=$out/$size-$kind
  mkdir -p "$dest"
  echo "capture: $size $kind" >&2
  run demo "$inst" "$wertal" demo "$inst" --reporting "$kind" --size "$size"
  local windir data
  windir=$(grep -E '^Katalog Windows: ' "$work/stdout" | sed 's/^Katalog Windows: //')
  [[ -d $windir ]] || { echo "no demo in $inst" >&2; return 1; }
  # The Paradox tables' directory; the history's log and copies lie in it or beside it.
  data=$inst/olmara
  if [[ $kind == paradox ]]; then data=$(dirname "$(find "$inst" -iname 'D2.DB' | head -1)"); fi
  run context "$inst" "$wertal" context --windir "$windir"
  checks before "$inst" "$windir"
  [[ $kind == paradox ]] && table_sums tables-before "$data"
  run_login export-dry-run "$inst" "$wertal" export --windir "$windir" --method jst --unit-types "$types" \
    --user KOWALSKI --dry-run
  run_login export-1-jst "$inst" "$wertal" export --windir "$windir" --method jst --unit-types "$types" \
    --user KOWALSKI
  run_login export-2-units "$inst" "$wertal" export --windir "$windir" --method units --unit-types "$types" \
    --user KOWALSKI
  [[ $kind == paradox ]] && table_sums tables-after-exports "$data"
  checks after-exports "$inst" "$windir"
  run history-after-exports "$inst" "$wertal" history --windir "$windir"
  history_files history-files-after-exports "$inst" "$data"
  run_login restore-dry-run "$inst" "$wertal" restore 2 --user KOWALSKI --dry-run --windir "$windir"
  run_login restore-2 "$inst" "$wertal" restore 2 --user KOWALSKI --windir "$windir"
  [[ $kind == paradox ]] && table_sums tables-after-restore "$data"
  checks after-restore "$inst" "$windir"
  run history-after-restore "$inst" "$wertal" history --windir "$windir"
  history_files history-files-after-restore "$inst" "$data"
  rm -rf "$inst"
}

for size in "${sizes[@]}"; do
  for kind in paradox firebird; do capture "$size" "$kind"; done
done
echo "captured into $out" >&2
