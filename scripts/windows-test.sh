#!/usr/bin/env bash
# Runs the Windows build of Wertal under Wine (after `bash scripts/windows.sh`), by hand:
#   - the Windows test binaries (Paradox engine and SQL, installation discovery on a Windows-style
#     installation, the system layer, the report's layout to PDF, loading the Firebird client);
#   - wertal.exe --help and `wertal.exe table` on the real fixtures, compared with the Linux
#     program's output when build/app/wertal exists;
#   - wertal.exe with no Firebird client: its Polish message and a clean end;
#   - Wertal-setup.exe /S into a fresh Wine prefix, the installed program started, and the
#     wizard's window photographed under Xvfb (SCREENSHOT, default build-windows/wizard.png).
# Uses WERTAL_WINDOWS_PREFIX and WERTAL_WINDOWS_BUILD as scripts/windows.sh does; the Wine
# prefix is WERTAL_WINE_PREFIX (default /work/winbuild/wine), made anew on each run.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${WERTAL_WINDOWS_PREFIX:-/opt/wertal-windows}"
build="${WERTAL_WINDOWS_BUILD:-$repo/build-windows}"
screenshot="${SCREENSHOT:-$build/wizard.png}"
# Real Paradox tables for `wertal.exe table` (WERTAL_REAL_FIXTURES, e.g. a folder of collected
# public samples; default the repository's own).
fixtures="${WERTAL_REAL_FIXTURES:-$repo/tests/fixtures/paradox-real}"
export WINEPREFIX="${WERTAL_WINE_PREFIX:-/work/winbuild/wine}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=wine
command -v wine >/dev/null || wine=/usr/lib/wine/wine64

failures=0
passes=0
pass() {
  echo "ok: $*"
  passes=$((passes + 1))
}
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

if [[ ! -f "$build/app/wertal.exe" ]]; then
  echo "No $build/app/wertal.exe: run bash scripts/windows.sh first." >&2
  exit 2
fi

rm -rf "$WINEPREFIX"
"$wine" wineboot --init >/dev/null 2>&1
wineserver -w

# The DLLs of Qt and of the compiler's runtime, found by the test binaries through WINEPATH.
runtime_dirs=("$prefix/qt6/bin" "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
  /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
winepath_value=""
for d in "${runtime_dirs[@]}"; do
  [[ -d "$d" ]] && winepath_value+="$(winepath -w "$d" 2>/dev/null);"
done
export WINEPATH="$winepath_value"
export QT_PLUGIN_PATH="$(winepath -w "$prefix/qt6/plugins" 2>/dev/null)"

# Wine's console output ends lines with CR LF; the comparisons drop the CR.
# A hung program ends after 20 minutes as a failure rather than stopping the run.
run() { timeout 1200 "$wine" "$@" 2>&1 | tr -d '\r'; }

echo "== Windows test binaries"
for t in paradox_read_test paradox_office_tables_test test_paradox_sql test_paradox_sql_index \
  test_firebird_client test_windows_installation test_windows_platform test_report_layout; do
  exe="$(find "$build/tests" -name "$t.exe" | head -1)"
  if [[ -z "$exe" ]]; then
    fail "$t: not built"
    continue
  fi
  # The index tests on the demo installation need Firebird for its planning database; the
  # rest of that binary (block reads, the public samples) runs here. The layout tests that read
  # the PDF back call poppler's pdftotext, pdfinfo, pdffonts and pdftoppm, which are Linux
  # programs a Windows process cannot start; the layout's own tests run here.
  filter=()
  case "$t" in
    test_paradox_sql_index) filter=(--gtest_filter=-ParadoxSqlIndex.*) ;;
    test_report_layout)
      filter=(--gtest_filter=-ReportTest.JstReportPrintsTitleBlocksColumnTitlesAndOneLinePerShownRow:ReportTest.LongComparisonContinuesOnPagesThatStartWithTheColumnTitles:ReportTest.EmptySectionPrintsItsTitleBlockAndColumnTitlesOnly:ReportTest.ReportListsOnlyTheClassesTheGridsShow:ReportTest.PerUnitReportHasOneGroupHeaderPerUnitAndAdjacentNamesShareOne:ReportTest.PdfIsA4PortraitWithTheTextInArialOrItsMetricTwin:ReportTest.ReportFitsThePrintableAreaNumbersItsPagesAndNamesContinuedUnits)
      ;;
  esac
  if QT_QPA_PLATFORM=offscreen run "$exe" "${filter[@]}" >"$build/$t.log"; then
    pass "$t ($(grep -E '^\[  PASSED  \]' "$build/$t.log" | tr -s ' '))"
  else
    fail "$t (see $build/$t.log)"
    grep -E '^\[  FAILED  \]' "$build/$t.log" | head -20
  fi
done

echo "== wertal.exe on the command line"
exe="$build/app/wertal.exe"
linux="$repo/build/app/wertal"
run "$exe" --help >"$build/help.txt"
if grep -q "wertal table" "$build/help.txt"; then pass "--help"; else fail "--help"; fi
if [[ -x "$linux" ]]; then
  if diff <("$linux" --help 2>&1) "$build/help.txt" >/dev/null; then pass "--help as on Linux"; else fail "--help differs from Linux"; fi
fi
# Every Paradox table under the fixtures' folder, at any depth and in either letter case.
while IFS= read -r table; do
  name="$(realpath --relative-to="$fixtures" "$table" | tr '/' '_')"
  run "$exe" table "$(winepath -w "$table")" >"$build/table-$name.csv"
  if [[ -x "$linux" ]]; then
    if diff <("$linux" table "$table" 2>&1) "$build/table-$name.csv" >/dev/null; then
      pass "table $name as on Linux"
    else
      fail "table $name differs from Linux (see $build/table-$name.csv)"
    fi
  elif [[ -s "$build/table-$name.csv" ]]; then
    pass "table $name"
  else
    fail "table $name"
  fi
done < <(find "$fixtures" -type f -iname '*.db' | sort)

echo "== wertal.exe without a Firebird client"
demo_dir="$(winepath -w "$build/demo-without-client")"
rm -rf "$build/demo-without-client"
run "$exe" demo "$demo_dir" >"$build/no-client.txt"
rc=$?  # the program's status: pipefail is set
if grep -q "Nie znaleziono klienta bazy danych Firebird" "$build/no-client.txt" && grep -q "katalog programu" "$build/no-client.txt"; then
  pass "no client: the Polish message naming the places looked at"
else
  fail "no client: message (see $build/no-client.txt)"
fi
# A clean end is the error status 1, as on Linux, with no crash report.
if ((rc == 1)) && ! grep -qiE "exception|crash|unhandled|backtrace" "$build/no-client.txt"; then
  pass "no client: clean end"
else
  fail "no client: not a clean end (status $rc)"
fi

echo "== Installer"
"$wine" "$build/Wertal-setup.exe" /S
wineserver -w
installed="$WINEPREFIX/drive_c/Program Files/Wertal"
for f in wertal.exe Qt6Core.dll Qt6Widgets.dll platforms/qwindows.dll qt.conf Odinstaluj.exe; do
  if [[ -f "$installed/$f" ]]; then pass "installed $f"; else fail "not installed: $f"; fi
done
if ls "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Wertal/"*.lnk >/dev/null 2>&1; then
  pass "Start menu entry"
else
  fail "no Start menu entry"
fi
# The installed program runs with only what the installer laid down (no WINEPATH).
if WINEPATH= "$wine" "$installed/wertal.exe" --help 2>&1 | grep -q "wertal table"; then
  pass "installed wertal.exe --help"
else
  fail "installed wertal.exe --help"
fi

echo "== The wizard under Xvfb"
mkdir -p "$(dirname "$screenshot")"
# A Wine server still up from the runs above has no display: its windows would never show.
wineserver -k
wineserver -w
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  WINEPATH= "'"$wine"'" "'"$installed"'/wertal.exe" >"'"$build"'/wizard.log" 2>&1 &
  sleep 60
  import -window root "'"$screenshot"'"
  wineserver -k
'
# An empty screen photographs as one colour: the window must have put something on it.
spread="$(identify -format '%[fx:standard_deviation]' "$screenshot" 2>/dev/null || echo 0)"
if [[ -s "$screenshot" && "$spread" != 0 ]]; then
  pass "screenshot $screenshot"
else
  fail "no window on the screenshot $screenshot"
fi

"$wine" "$installed/Odinstaluj.exe" /S
wineserver -w
sleep 2
if [[ ! -f "$installed/wertal.exe" ]]; then pass "uninstalled"; else fail "uninstaller left wertal.exe"; fi

echo "$passes passed, $failures failed"
((failures == 0))
