#!/bin/sh
# Installs the Debian packages of the named groups of debian-packages.txt that are missing:
#   sh tools/setup.sh build peers
# Says in one line what it found or installs. apt-get runs as root, or through `sudo -n` (never
# asking for a password); where neither can, it stops with status 1 and the command to run.
# PACKAGE_LIST names another list (for tests).
set -eu

list=${PACKAGE_LIST:-$(dirname "$0")/../debian-packages.txt}
if [ $# -eq 0 ]; then
  echo "usage: sh tools/setup.sh GROUP..." >&2
  exit 2
fi

# The packages of the groups asked for, in the list's order.
wanted=$(awk -v groups=" $* " '
  { sub(/#.*/, ""); gsub(/[ \t]+/, "") }
  /^\[.*\]$/ { group = substr($0, 2, length($0) - 2); known[group] = 1; next }
  $0 != "" && index(groups, " " group " ") { print }
  END {
    n = split(groups, asked, " ")
    for (i = 1; i <= n; ++i) if (!(asked[i] in known)) { print "?" asked[i]; exit }
  }' "$list")
case $wanted in
  *\?*)
    echo "setup: no group ${wanted##*\?} in $list" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup: this is not a Debian system: install the packages of $list by other means," \
    "or skip this step with SETUP=no" >&2
  exit 1
fi

missing=
count=0
for package in $wanted; do
  count=$((count + 1))
  # A package removed but not purged is still known to dpkg, in the state config-files.
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing="$missing $package"
  fi
done
missing=${missing# }

if [ -z "$missing" ]; then
  echo "setup: the $count packages of $* are installed"
  exit 0
fi
echo "setup: installing $missing"
if [ "$(id -u)" -eq 0 ]; then
  run=
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run="sudo -n"
else
  echo "setup: installing needs root; run:" >&2
  echo "  sudo apt-get install $missing" >&2
  echo "then run make again (or skip this step with SETUP=no)" >&2
  exit 1
fi
# The package index is refreshed first, as a fresh machine may have none.
$run env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086 # one word a package
$run env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
