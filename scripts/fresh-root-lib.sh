# Shared by the scripts that try Pavoke on a fresh Debian 12: a minimal
# bookworm root made with debootstrap once and cached, copied anew for every
# run, and commands run in it as root in a chroot. Source it; needs root,
# debootstrap, util-linux's unshare and chroot.
#
#   source scripts/fresh-root-lib.sh
#   fresh_root_require_tools git
#   trap fresh_root_cleanup EXIT     # removes the copy unless PAVOKE_FRESH_KEEP is set
#   fresh_root_copy                  # a new copy, in $fresh_root
#   fresh_root_run "$fresh_root" 'cd /root && ...'

fresh_root_cache=${PAVOKE_FRESH_CACHE:-/var/cache/pavoke-fresh-root}
fresh_root_suite=bookworm
fresh_root_base="$fresh_root_cache/$fresh_root_suite-minbase"

fresh_root_require_tools() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0"): needs root (debootstrap, chroot, mounts)" >&2
    exit 2
  fi
  local tool
  for tool in debootstrap unshare chroot "$@"; do
    command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is missing" >&2; exit 2; }
  done
}

# The first "URIs:" (deb822) or "deb" line of the apt sources that serves
# the main archive (not the security one).
fresh_root_mirror() {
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

fresh_root_build_base() {
  local mirror
  mirror=$(fresh_root_mirror)
  if [ -z "$mirror" ]; then
    echo "$(basename "$0"): no Debian mirror found in /etc/apt/sources*" >&2
    exit 2
  fi
  echo "$(basename "$0"): building a minimal $fresh_root_suite root from $mirror (cached in $fresh_root_base)" >&2
  rm -rf "$fresh_root_base.partial"
  mkdir -p "$fresh_root_cache"
  debootstrap --variant=minbase "$fresh_root_suite" "$fresh_root_base.partial" "$mirror" >&2
  mv "$fresh_root_base.partial" "$fresh_root_base"
}

fresh_root_work=""
fresh_root=""
fresh_root_cleanup() {
  [ -n "$fresh_root_work" ] || return 0
  if [ -z "${PAVOKE_FRESH_KEEP:-}" ]; then
    rm -rf "$fresh_root_work"
  else
    echo "$(basename "$0"): root kept in $fresh_root_work/root" >&2
  fi
}

# Makes a new copy of the cached root, with this machine's package sources
# and name resolution, and sets $fresh_root to it.
fresh_root_copy() {
  [ -d "$fresh_root_base" ] || fresh_root_build_base
  fresh_root_work=$(mktemp -d "$fresh_root_cache/run.XXXXXX")
  local root="$fresh_root_work/root"
  fresh_root=$root
  echo "$(basename "$0"): copying the cached root to $root" >&2
  cp -a "$fresh_root_base" "$root"
  rm -f "$root/etc/apt/sources.list"
  rm -rf "$root/etc/apt/sources.list.d"
  cp -a /etc/apt/sources.list.d "$root/etc/apt/" 2>/dev/null || mkdir -p "$root/etc/apt/sources.list.d"
  [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}

# Runs the bash command `$2` in the root `$1` as root, with /proc, /dev, /sys
# and a fresh /tmp; returns its status.
fresh_root_run() {
  unshare --mount --propagation private -- bash -c '
    set -e
    root=$1
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs tmpfs "$root/tmp"
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      CI=true bash -c "$2"
  ' fresh-root "$1" "$2" </dev/null
}
