#!/bin/sh
# tools/setup.sh against stand-ins for dpkg-query, apt-get, sudo and id: what it finds missing,
# how it installs it, and how it stops where it cannot. Usage: setup_script_test.sh SETUP_SH
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/list.txt" <<'LIST'
# a comment
[one]
alpha   # installed
beta
[two]
gamma
LIST
# dpkg-query -W -f=... NAME: the state given in $work/status, else unknown (status 1).
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
for last; do :; done
state=$(awk -v p="$last" '$1 == p { $1 = ""; sub(/^ /, ""); print; exit }' "$WORK/status")
[ -n "$state" ] || exit 1
printf '%s' "$state"
FAKE
printf '#!/bin/sh\necho "apt-get $*" >>"$WORK/log"\n' >"$work/bin/apt-get"
printf '#!/bin/sh\necho "$FAKE_UID"\n' >"$work/bin/id"
# sudo -n works only where $SUDO_OK is set.
cat >"$work/bin/sudo" <<'FAKE'
#!/bin/sh
[ -n "${SUDO_OK:-}" ] || exit 1
shift
[ "$1" = true ] && exit 0
echo "sudo: $*" >>"$WORK/log"
"$@"
FAKE
chmod +x "$work/bin/"*

failures=0
# check NAME UID SUDO_OK STATUS_LINES GROUPS -- EXPECTED_STATUS EXPECTED_OUT EXPECTED_ERR_PART
# EXPECTED_LOG
check() {
  name=$1 uid=$2 sudo_ok=$3 states=$4 groups=$5 want_status=$6 want_out=$7 want_err=$8 want_log=$9
  printf '%b' "$states" >"$work/status"
  : >"$work/log"
  # shellcheck disable=SC2086 # the groups are words
  out=$(WORK=$work FAKE_UID=$uid SUDO_OK=$sudo_ok PACKAGE_LIST=$work/list.txt \
    PATH="$work/bin:$PATH" sh "$script" $groups 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  log=$(cat "$work/log")
  if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ] || [ "$log" != "$want_log" ]; then
    failures=$((failures + 1))
    printf '%s: status %s out [%s] log [%s], expected %s [%s] [%s]\n' "$name" "$status" "$out" \
      "$log" "$want_status" "$want_out" "$want_log" >&2
  fi
  case $err in
    *"$want_err"*) ;;
    *)
      failures=$((failures + 1))
      printf '%s: standard error [%s] lacks [%s]\n' "$name" "$err" "$want_err" >&2
      ;;
  esac
}

ok='install ok installed'
update='apt-get update -qq'
check all_installed 0 "" "alpha $ok\nbeta $ok\n" one \
  0 "setup: the 2 packages of one are installed" "" ""
check only_the_groups_asked 1000 "" "alpha $ok\nbeta $ok\n" one \
  0 "setup: the 2 packages of one are installed" "" ""
check root_installs_what_is_missing 0 "" "alpha $ok\n" "one two" \
  0 "setup: installing beta gamma" "" "$update
apt-get install -y -qq beta gamma"
check removed_but_not_purged_is_missing 0 "" "alpha $ok\nbeta deinstall ok config-files\n" one \
  0 "setup: installing beta" "" "$update
apt-get install -y -qq beta"
check sudo_without_a_password 1000 yes "alpha $ok\n" one \
  0 "setup: installing beta" "" "sudo: env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$update
sudo: env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq beta
apt-get install -y -qq beta"
check neither_root_nor_sudo 1000 "" "alpha $ok\n" "one two" \
  1 "setup: installing beta gamma" "  sudo apt-get install beta gamma" ""
check unknown_group 0 "" "" "one three" 2 "" "setup: no group three in" ""
check no_group 0 "" "" "" 2 "" "usage: sh tools/setup.sh GROUP..." ""

[ "$failures" -eq 0 ] || exit 1
echo "setup.sh: every case as expected"
