#!/usr/bin/env bash
# Proves that the README's test command works on a fresh Debian 12: makes a
# minimal bookworm root with debootstrap, clones this repository into it and
# runs `bash scripts/test.sh` there as root in a chroot.
#
# The bare root is built once and cached (PAVOKE_FRESH_CACHE, default
# /var/cache/pavoke-fresh-root); every run works on a new copy of it, so
# nothing a previous run installed is seen. The package mirror is taken from
# this machine's apt sources when the script runs.
#
# Needs root, debootstrap and util-linux's unshare. Takes a while on two
# cores: start it in the background and read its log.
#
#   bash scripts/fresh-root-check.sh            # clone of HEAD
#   PAVOKE_FRESH_KEEP=1 bash scripts/fresh-root-check.sh   # keep the root
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${PAVOKE_FRESH_CACHE:-/var/cache/pavoke-fresh-root}
suite=bookworm
base="$cache/$suite-minbase"

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root-check: needs root (debootstrap, chroot, mounts)" >&2
  exit 2
fi
for tool in debootstrap unshare chroot git; do
  command -v "$tool" >/dev/null || { echo "fresh-root-check: $tool is missing" >&2; exit 2; }
done

# The first "URIs:" (deb822) or "deb" line of the apt sources that serves
# the main archive (not the security one).
mirror_from_apt_sources() {
  local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  local f
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    awk '
      /^[[:space:]]*#/ { next }
      $1 == "URIs:" { for (i = 2; i <= NF; i++) print $i }
      $1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }
    ' "$f"
  done | grep -v -- '-security' | head -n 1
}

build_base() {
  local mirror
  mirror=$(mirror_from_apt_sources)
  if [ -z "$mirror" ]; then
    echo "fresh-root-check: no Debian mirror found in /etc/apt/sources*" >&2
    exit 2
  fi
  echo "fresh-root-check: building a minimal $suite root from $mirror (cached in $base)"
  rm -rf "$base.partial"
  mkdir -p "$cache"
  debootstrap --variant=minbase "$suite" "$base.partial" "$mirror"
  mv "$base.partial" "$base"
}

[ -d "$base" ] || build_base

work=$(mktemp -d "$cache/run.XXXXXX")
cleanup() {
  if [ -z "${PAVOKE_FRESH_KEEP:-}" ]; then
    rm -rf "$work"
  else
    echo "fresh-root-check: root kept in $work/root"
  fi
}
trap cleanup EXIT

root="$work/root"
echo "fresh-root-check: copying the cached root to $root"
cp -a "$base" "$root"

# The same package sources and name resolution as this machine, read now.
rm -f "$root/etc/apt/sources.list"
rm -rf "$root/etc/apt/sources.list.d"
cp -a /etc/apt/sources.list.d "$root/etc/apt/" 2>/dev/null || mkdir -p "$root/etc/apt/sources.list.d"
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

echo "fresh-root-check: cloning $repo (HEAD) into the root"
git clone --quiet --no-hardlinks "$repo" "$root/root/pavoke"

start=$(date +%s)
set +e
unshare --mount --propagation private -- bash -c '
  set -e
  root=$1
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mount -t tmpfs tmpfs "$root/tmp"
  exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    CI=true bash -c "cd /root/pavoke && bash scripts/test.sh"
' fresh-root "$root" </dev/null
status=$?
set -e
elapsed=$(( $(date +%s) - start ))

if [ "$status" -eq 0 ]; then
  echo "fresh-root-check: PASSED in ${elapsed}s (README test command on a fresh $suite root)"
else
  echo "fresh-root-check: FAILED with status $status after ${elapsed}s" >&2
fi
exit "$status"
