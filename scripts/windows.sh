#!/usr/bin/env bash
# Cross-builds Wertal for 64-bit Windows with Debian's MinGW-w64 and packs the
# installer build-windows/Wertal-setup.exe (run as root, from any directory).
#
#   bash scripts/windows.sh            everything below, in order
#   bash scripts/windows.sh STEP...    only the steps named:
#     packages   the Debian packages (cross compilers, Wine, NSIS, Xvfb, sources)
#     qt         Qt's base modules built from Debian's qt6-base source (long: the
#                first time well over an hour on two cores; reused afterwards)
#     libs       SQLite, libxlsxwriter and GoogleTest for Windows (from Debian's sources)
#     wertal     wertal.exe and the Windows test binaries in build-windows/
#     installer  Wertal-setup.exe with NSIS
#
# Where things go (all outside the repository, all reused when already there):
#   WERTAL_WINDOWS_PREFIX  Qt and the libraries for Windows    (/opt/wertal-windows)
#   WERTAL_WINDOWS_WORK    sources and build trees             (/work/winbuild)
#   WERTAL_WINDOWS_BUILD   Wertal's own Windows build          (<repo>/build-windows)
# Heavy builds run under `nice -n 19` so a shared machine stays usable.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${WERTAL_WINDOWS_PREFIX:-/opt/wertal-windows}"
work="${WERTAL_WINDOWS_WORK:-/work/winbuild}"
build="${WERTAL_WINDOWS_BUILD:-$repo/build-windows}"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32
jobs="$(nproc)"
qt_prefix="$prefix/qt6"
libs_prefix="$prefix/libs"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

step_packages() {
  local packages=(
    cmake ninja-build dpkg-dev pkg-config
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-translations-l10n
    googletest tcl firebird-dev
    wine wine64 nsis xvfb x11-apps imagemagick
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Qt, SQLite and libxlsxwriter come from Debian's source packages of the same suite.
  local sources=/etc/apt/sources.list.d/wertal-windows-src.sources
  local need_update=0
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    local suite
    suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    cat >"$sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    need_update=1
  fi
  if ((${#missing[@]} || need_update)); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    if ((${#missing[@]})); then
      echo "Installing: ${missing[*]}"
      apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
  fi
}

# Unpacks Debian's source package $1 into $work/$1 once.
debian_source() {
  local package="$1"
  mkdir -p "$work"
  if [[ ! -d "$work/$package" ]]; then
    (cd "$work" && apt-get source -qq --download-only "$package" &&
      dpkg-source -x "$(ls -t "$package"_*.dsc | head -1)" "$package" >/dev/null)
  fi
}

# Fixes to Debian's Qt source for a build without OpenGL, applied in place after unpacking; each is
# idempotent, so a resumed build (same source tree) sees it once and recompiles only that file.
patch_qt_source() {
  local src="$work/qt6-base"
  # The Windows plugin's isSoftwareGl() asks the dynamic OpenGL loader under dynamicgl alone, a
  # feature that stays on when OpenGL itself is off; its types then do not exist. Guard it by both.
  sed -i '/^static inline bool isSoftwareGl()/,/^}/ s/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(opengl) \&\& QT_CONFIG(dynamicgl)/' \
    "$src/src/plugins/platforms/windows/qwindowswindow.cpp"
}

# A build tree keeps the absolute path of the toolchain file it was first configured with; when
# the repository has moved since (another checkout), CMake stops at that path. The file is the
# same, so the tree is pointed at the current one instead of being built again from scratch.
retarget_toolchain() {
  local system
  for system in "$1"/CMakeFiles/*/CMakeSystem.cmake; do
    [[ -f "$system" ]] || continue
    sed -i "s|^include(\".*/mingw-w64-x86_64\.cmake\")\$|include(\"$toolchain\")|" "$system"
  done
}

step_qt() {
  if [[ -f "$qt_prefix/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" &&
    -f "$qt_prefix/plugins/platforms/qwindows.dll" ]]; then
    echo "Qt for Windows already in $qt_prefix"
    return
  fi
  debian_source qt6-base
  patch_qt_source
  # The host's Qt tools (moc, rcc, uic) of the same version build the target's Qt.
  local host_version
  host_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
  echo "Building Qt $host_version for Windows into $qt_prefix (log: $work/qt6-build.log)"
  local options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_BUILD_MANUAL_TESTS=OFF
    # Wertal needs Core, Gui, Widgets and PrintSupport; everything else stays out
    # of the build to keep it short.
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
    -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
    # Qt's DirectWrite font engine is built only with Direct2D, yet printing asks it for a GDI
    # font when DirectWrite is on: without Direct2D the print support library would not link.
    -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF
    # Debian's source leaves out the Wintab header the tablet support needs; Wertal has no use
    # for pen tablets.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_androiddeployqt=OFF -DFEATURE_sql_sqlite=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_doubleconversion=OFF
  )
  retarget_toolchain "$work/qt6-build"
  cmake -S "$work/qt6-base" -B "$work/qt6-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    "${launcher[@]}" "${options[@]}" >>"$work/qt6-build.log" 2>&1
  nice -n 19 cmake --build "$work/qt6-build" -j"$jobs" >>"$work/qt6-build.log" 2>&1
  cmake --install "$work/qt6-build" >>"$work/qt6-build.log" 2>&1
  echo "Qt for Windows installed in $qt_prefix"
}

step_libs() {
  mkdir -p "$libs_prefix/include" "$libs_prefix/lib" "$libs_prefix/bin"
  # SQLite: Debian's source yields the amalgamation (made with the host's tclsh),
  # which is compiled into a static library.
  if [[ ! -f "$libs_prefix/lib/libsqlite3.a" ]]; then
    debian_source sqlite3
    local s="$work/sqlite3"
    if [[ ! -f "$work/sqlite3-amalgamation/sqlite3.c" ]]; then
      mkdir -p "$work/sqlite3-amalgamation"
      (cd "$work/sqlite3-amalgamation" && "$s/configure" >/dev/null && nice -n 19 make -s sqlite3.c sqlite3.h >/dev/null)
    fi
    local a="$work/sqlite3-amalgamation"
    nice -n 19 "$triplet-gcc-posix" -O2 -c "$a/sqlite3.c" -o "$a/sqlite3-win64.o" \
      -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5
    rm -f "$libs_prefix/lib/libsqlite3.a"
    "$triplet-ar" rcs "$libs_prefix/lib/libsqlite3.a" "$a/sqlite3-win64.o"
    cp "$a/sqlite3.h" "$s/src/sqlite3ext.h" "$libs_prefix/include/" 2>/dev/null ||
      cp "$a/sqlite3.h" "$libs_prefix/include/"
  fi
  # libxlsxwriter with its own bundled minizip, over MinGW's zlib.
  if [[ ! -f "$libs_prefix/lib/libxlsxwriter.a" ]]; then
    debian_source libxlsxwriter
    cmake -S "$work/libxlsxwriter" -B "$work/libxlsxwriter-build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$libs_prefix" -DBUILD_SHARED_LIBS=OFF \
      -DUSE_SYSTEM_MINIZIP=OFF -DUSE_OPENSSL_MD5=OFF -DUSE_NO_MD5=ON "${launcher[@]}" >/dev/null
    nice -n 19 cmake --build "$work/libxlsxwriter-build" -j"$jobs" >/dev/null
    cmake --install "$work/libxlsxwriter-build" >/dev/null
  fi
  # Only the Firebird client's headers (Debian's firebird-dev): the library is the office's own,
  # loaded while the program runs.
  if [[ ! -f "$libs_prefix/include/firebird/Interface.h" ]]; then
    cp -r /usr/include/firebird "$libs_prefix/include/"
    cp /usr/include/ibase.h /usr/include/iberror.h "$libs_prefix/include/"
  fi
  # GoogleTest from the source Debian ships in the googletest package.
  if [[ ! -f "$libs_prefix/lib/libgtest.a" ]]; then
    cmake -S /usr/src/googletest -B "$work/googletest-build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$libs_prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF \
      "${launcher[@]}" >/dev/null
    nice -n 19 cmake --build "$work/googletest-build" -j"$jobs" >/dev/null
    cmake --install "$work/googletest-build" >/dev/null
  fi
}

step_wertal() {
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$qt_prefix;$libs_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DWERTAL_WERROR=ON "${launcher[@]}"
  nice -n 19 cmake --build "$build" -j"$jobs"
}

step_installer() {
  local stage="$build/stage"
  rm -rf "$stage"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
  cp "$build/app/wertal.exe" "$stage/"
  local dll
  for dll in Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport; do
    cp "$qt_prefix/bin/$dll.dll" "$stage/"
  done
  # The desktop's plugin, and the off-screen one that a PDF made from the command line uses.
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$qt_prefix/plugins/platforms/qoffscreen.dll" "$stage/platforms/"
  if [[ -d "$qt_prefix/plugins/styles" ]]; then
    cp "$qt_prefix"/plugins/styles/*.dll "$stage/styles/"
  fi
  # The compiler's runtime DLLs that the program and Qt link against.
  local runtime
  for dll in libstdc++-6 libgcc_s_seh-1 libwinpthread-1 zlib1; do
    runtime="$("$triplet-g++-posix" -print-file-name="$dll.dll")"
    if [[ "$runtime" != "$dll.dll" && -f "$runtime" ]]; then
      cp "$runtime" "$stage/"
    elif [[ -f "/usr/$triplet/lib/$dll.dll" ]]; then
      cp "/usr/$triplet/lib/$dll.dll" "$stage/"
    elif [[ -f "/usr/$triplet/bin/$dll.dll" ]]; then
      cp "/usr/$triplet/bin/$dll.dll" "$stage/"
    fi
  done
  # Qt's own Polish messages (dialog buttons and the like) from Debian's package.
  local qm
  for qm in qtbase_pl.qm qt_pl.qm; do
    if [[ -f "/usr/share/qt6/translations/$qm" ]]; then
      cp "/usr/share/qt6/translations/$qm" "$stage/translations/"
    fi
  done
  if [[ -f "$build/app/translations/wertal_pl.qm" ]]; then
    cp "$build/app/translations/wertal_pl.qm" "$stage/translations/"
  fi
  printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$stage/qt.conf"
  # The uninstaller removes exactly these, deepest first; anything else in the folder stays.
  (
    cd "$stage"
    find . -type f ! -name qt.conf ! -name wertal.exe | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
  ) >"$build/uninstall-files.nsh"
  makensis -V2 -DSTAGE="$stage" -DOUTFILE="$build/Wertal-setup.exe" "$repo/scripts/windows-installer.nsi"
  echo "Installer: $build/Wertal-setup.exe"
}

steps=("$@")
if ((${#steps[@]} == 0)); then
  steps=(packages qt libs wertal installer)
fi
for s in "${steps[@]}"; do
  case "$s" in
    packages | qt | libs | wertal | installer) "step_$s" ;;
    *)
      echo "Unknown step: $s" >&2
      exit 2
      ;;
  esac
done
