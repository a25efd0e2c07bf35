# Shared set-up for scripts/run and scripts/test: the Debian 12 packages the
# program, its tests and its benchmarks need, and the CMake/Ninja build.
# Sourced, not run.

DV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

DV_PACKAGES=(
  # build tools
  cmake ninja-build g++ pkg-config clang-format
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  # the server engine's client library, and the server its tests start
  libpq-dev postgresql
  # the password digest's libcrypto (loaded by the program at its first password)
  libssl-dev
  # the start-up benchmark hears windows being mapped on its X server, and
  # gives the programs a session bus as a desktop session has
  libxcb1-dev dbus-daemon
  # the day's sheet: its bar chart (Qt Charts, which needs the OpenGL module's
  # CMake files; printing is in qt6-base-dev), and
  # pdftotext for the tests of its PDF
  qt6-charts-dev libqt6opengl6-dev poppler-utils
  # the caller ID's serial device
  qt6-serialport-dev
  # the QtSql reference in the benchmarks (the program itself links libsqlite3 only)
  libqt6sql6-sqlite
  # the import of the earlier program's Jet file: libmdb to read it; its tests
  # write Jet files with a Python script and check them with mdb-export
  mdbtools-dev libmdb3 mdbtools python3
  # Qt's own dialogs and standard buttons in Persian (qtbase_fa.qm)
  qt6-translations-l10n
  # Persian-capable fonts and the icon theme
  fonts-noto-core fonts-noto-ui-core fonts-dejavu-core breeze-icon-theme libqt6svg6
  # end-to-end tests: X server, window manager, input, screenshots, checks
  xvfb xauth openbox xdotool wmctrl imagemagick x11-xkb-utils sqlite3
  # scripts/bench reads the benchmarks' JSON results
  jq
)

# What scripts/package and the package tests of scripts/test need besides.
DV_PACKAGE_TOOLS=(
  debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream
  # what the package depends on beyond the libraries above, and xprop
  adduser qt6-qpa-plugins x11-utils
  # systemd-analyze, which checks the nightly backup's units
  systemd
)

# Installs the packages that are not installed yet (apt-get update only then).
dv_install() {
  local missing=() p
  for p in "${DV_PACKAGES[@]}"; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# dv_build DIR [CMAKE-OPTION...]: configures and builds DIR under the source tree.
dv_build() {
  local dir=$1
  shift
  cmake -G Ninja -S "$DV_ROOT" -B "$DV_ROOT/$dir" "$@" && ninja -C "$DV_ROOT/$dir"
}
