#!/usr/bin/env bash
# The README's promise, checked the way a new machine is made: a Debian 12
# root from debootstrap (minbase) with the mirror this machine's apt uses,
# then g++, cmake, make, git, python3, GoogleTest and Google Benchmark, a fresh
# clone of this checkout's HEAD, and, as root, `make run` and `make test`.
# Then the Linux saver's tests once more as a user who is not root.
#
#   fresh_check.sh      (as root; make fresh-check)
#
# Environment:
#   FRESH_DIR     where the cached base, the root and the log live
#                 (default /var/tmp/quorvane-fresh-check)
#   FRESH_MIRROR  the Debian mirror (default: the one apt uses here)
#   FRESH_KEEP=1  keep the root after a check that passed (one that failed
#                 is always kept, to look into)
#
# The debootstrapped base is cached as a tarball and unpacked anew for every
# check, so each one starts from the same pristine root. Only committed work
# is checked: the root gets a clone, not the working tree. It takes long (the
# whole of make test on a bare machine): run it in the background and read
# the log, e.g. nohup make fresh-check >/dev/null 2>&1 & tail -f FRESH_DIR/fresh-check.log
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
fresh=${FRESH_DIR:-/var/tmp/quorvane-fresh-check}
mkdir -p "$fresh"
fresh=$(realpath "$fresh")
suite=bookworm
packages=(g++ cmake make git python3 libgtest-dev libbenchmark-dev)
user=fresh

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check: run as root (debootstrap and chroot need it)" >&2
  exit 1
fi
log=$fresh/fresh-check.log
exec > >(tee "$log") 2>&1
echo "fresh-check: $(date -u '+%F %T') UTC, log $log"

started=$(date +%s)
step_started=$started
step() {
  local now
  now=$(date +%s)
  echo "fresh-check: ---- $* (at $((now - started)) s)"
  step_started=$now
}
step_took() { echo "fresh-check: took $(( $(date +%s) - step_started )) s"; }

# The mirror and the security archive of this machine's apt sources, in
# either format (one-line sources.list or deb822 .sources).
apt_uri() {  # apt_uri SUITE
  local wanted=$1
  {
    cat /etc/apt/sources.list 2>/dev/null || true
    for f in /etc/apt/sources.list.d/*.list; do [ -e "$f" ] && cat "$f"; done
  } | awk -v s="$wanted" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i ~ /:\/\//) { if ($(i+1) == s) { print $i; exit } break } }'
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk -v s="$wanted" '
      /^[[:space:]]*$/ { if (uri != "" && hit) exit; uri = ""; hit = 0; next }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == s) hit = 1 }
      END { if (uri != "" && hit) print uri }' "$f"
  done
}
mirror=${FRESH_MIRROR:-$(apt_uri "$suite" | head -n1)}
security=$(apt_uri "$suite-security" | head -n1)
if [ -z "$mirror" ]; then
  echo "fresh-check: no Debian $suite mirror in /etc/apt/sources.list*; set FRESH_MIRROR" >&2
  exit 1
fi
echo "fresh-check: mirror $mirror${security:+, security $security}"

if ! command -v debootstrap >/dev/null; then
  step "installing debootstrap"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=1800 update -qq
  apt-get -o DPkg::Lock::Timeout=1800 install -y -qq debootstrap
fi

# The cached base: one per suite and mirror.
key=$(printf '%s %s' "$suite" "$mirror" | md5sum | cut -c1-12)
base=$fresh/base-$suite-minbase-$key.tar
root=$fresh/root
if [ ! -s "$base" ]; then
  step "debootstrap --variant=minbase $suite (cached as $base)"
  scratch=$fresh/base-scratch
  rm -rf --one-file-system "$scratch"
  debootstrap --variant=minbase "$suite" "$scratch" "$mirror"
  tar -C "$scratch" --numeric-owner -cpf "$base.part" .
  mv "$base.part" "$base"
  rm -rf --one-file-system "$scratch"
  step_took
fi

# The host's /proc, /sys and /dev for the root, and its own /dev/pts and
# /dev/shm; all taken away again on every way out, before anything is removed.
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  mounted=()
}
# Processes still running inside the root (a virtual screen, a wine server)
# would keep its mounts busy: end them, by their ids.
end_processes_in_root() {
  local process
  for process in /proc/[0-9]*; do
    if [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ]; then
      kill -KILL "${process#/proc/}" 2>/dev/null || true
    fi
  done
}
cleanup() {
  end_processes_in_root
  unmount_all
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
mount_in_root() {  # mount_in_root TARGET MOUNT-ARGS...
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

step "a pristine root in $root"
if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
  echo "fresh-check: something is still mounted under $root; unmount it first" >&2
  exit 1
fi
rm -rf --one-file-system "$root"
mkdir -p "$root"
tar -C "$root" --numeric-owner -xpf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The archives of a Debian 12 installation: the release, its updates and security.
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  [ -z "$security" ] || echo "deb $security $suite-security main"
} > "$root/etc/apt/sources.list"
# No services are started inside the root: nothing would stop them again.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"
mount_in_root /proc -t proc proc
mount_in_root /sys --bind /sys
mount_in_root /dev --bind /dev
mount_in_root /dev/pts --bind /dev/pts
# Slaves, so that nothing mounted in the root reaches the host's own /dev.
mount --make-rslave "$root/sys"
mount --make-rslave "$root/dev"
mount_in_root /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm

# A login shell of root (or of the user) in the root, with a clean environment.
in_root() {  # in_root USER COMMAND
  local who=$1 home=/root
  [ "$who" = root ] || home=/home/$who
  chroot "$root" /usr/bin/env -i HOME="$home" USER="$who" LOGNAME="$who" SHELL=/bin/bash \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
    /usr/sbin/runuser -u "$who" -- /bin/bash -lc "$2"
}

step "apt-get install ${packages[*]}"
in_root root "export DEBIAN_FRONTEND=noninteractive; apt-get update -qq && apt-get install -y -qq ${packages[*]} >/dev/null"
step_took

# The certificate authorities this workplace's machines trust besides
# Debian's (its network passes TLS through them, npm's registry among it): a
# new machine here is made with them, so the root gets them too.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  step "the machine's own certificate authorities"
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  in_root root "export DEBIAN_FRONTEND=noninteractive; apt-get install -y -qq ca-certificates >/dev/null && update-ca-certificates >/dev/null"
  step_took
fi

commit=$(git -C "$source_dir" rev-parse HEAD)
checkout=/srv/quorvane
step "git clone of $source_dir at $commit into $checkout"
git clone -q --no-hardlinks "$source_dir" "$root$checkout"
git -C "$root$checkout" checkout -q --detach "$commit"
chmod 0755 "$root$checkout"

status=0
declare -A outcome took
for target in run test; do
  step "make $target (as root)"
  if in_root root "cd $checkout && make $target"; then
    outcome[$target]=passed
  else
    outcome[$target]="FAILED ($?)"
    status=1
  fi
  took[$target]=$(( $(date +%s) - step_started ))
  step_took
done

# The Linux saver's sanitized runs as a user who is not root: a user's own
# GL driver path and no access to root's files.
step "the Linux saver's tests as the user $user"
in_root root "useradd -m $user"
saver_tests="export QUORVANE_NATIVE_DIR=$checkout/build/native QUORVANE_SOURCE_DIR=$checkout
  cd $checkout && python3 tests/e2e/test_linux_saver.py && python3 tests/e2e/test_linux_saver_leak_check.py \
  && python3 tests/linux/test_xscreensaver_config.py"
if in_root "$user" "$saver_tests"; then
  outcome[user]=passed
else
  outcome[user]="FAILED ($?)"
  status=1
fi
took[user]=$(( $(date +%s) - step_started ))
step_took

# The test runners' closing lines: ctest's for make test, unittest's for the user's run
# (read before the summary goes into the same log).
figures=$(grep -E '^[0-9]+% tests passed|^The following tests FAILED|^[[:space:]]+[0-9]+ - |^Ran [0-9]+ tests? |^(OK|FAILED)( \(.*\))?$' "$log" || true)
echo "fresh-check: ==== summary, commit $commit"
echo "fresh-check: make run: ${outcome[run]} in ${took[run]} s"
echo "fresh-check: make test: ${outcome[test]} in ${took[test]} s"
echo "fresh-check: the saver's tests as $user: ${outcome[user]} in ${took[user]} s"
while IFS= read -r line; do echo "fresh-check:   $line"; done <<<"$figures"
echo "fresh-check: all in $(( $(date +%s) - started )) s"

cleanup
trap - EXIT
if [ "$status" -eq 0 ] && [ "${FRESH_KEEP:-0}" != 1 ]; then
  rm -rf --one-file-system "$root"
else
  echo "fresh-check: the root is kept in $root"
fi
echo "fresh-check: $([ "$status" -eq 0 ] && echo passed || echo FAILED)"
exit "$status"
