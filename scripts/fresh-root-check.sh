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
source "$repo/scripts/fresh-root-lib.sh"
fresh_root_require_tools git
trap fresh_root_cleanup EXIT
fresh_root_copy

echo "fresh-root-check: cloning $repo (HEAD) into the root"
git clone --quiet --no-hardlinks "$repo" "$fresh_root/root/pavoke"

start=$(date +%s)
set +e
fresh_root_run "$fresh_root" "cd /root/pavoke && bash scripts/test.sh"
status=$?
set -e
elapsed=$(( $(date +%s) - start ))

if [ "$status" -eq 0 ]; then
  echo "fresh-root-check: PASSED in ${elapsed}s (README test command on a fresh $fresh_root_suite root)"
else
  echo "fresh-root-check: FAILED with status $status after ${elapsed}s" >&2
fi
exit "$status"
