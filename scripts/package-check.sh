#!/usr/bin/env bash
# Makes the Debian package and tries it as a new user would get it:
#  1. lintian, desktop-file-validate, appstreamcli and man on its files, and
#     no build-tree path and no other prefix in any installed file;
#  2. `apt-get install ./pavoke_*.deb` into a fresh Debian 12 root (see
#     scripts/fresh-root-lib.sh), then there: `pavoke-cli --help`,
#     `pavoke-cli list inbox` in an empty folder (status 3, one line, no
#     archive made), `man pavoke-cli`, and `pavoke` under xvfb-run showing
#     its main window "メッセージ".
# Needs root. Takes a while on two cores (a Release build and a download of
# the Qt runtime into the fresh root).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
source scripts/fresh-root-lib.sh
bash scripts/bootstrap.sh package-check
fresh_root_require_tools

bash scripts/package.sh
deb=$(ls build/package/pavoke_*.deb)
echo "package-check: $deb ($(du -k "$deb" | cut -f1) KB)"
dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size

echo "package-check: lintian"
lintian --fail-on error --info "$deb"

files=$(mktemp -d)
trap 'rm -rf "$files"; fresh_root_cleanup' EXIT
dpkg-deb -x "$deb" "$files"
if grep -rIl -e "$repo" -e /usr/local "$files"; then
  echo "package-check: the files above name the build tree or /usr/local" >&2
  exit 1
fi
desktop-file-validate "$files/usr/share/applications/org.pavoke.Pavoke.desktop"
appstreamcli validate --no-net "$files/usr/share/metainfo/org.pavoke.Pavoke.metainfo.xml"
for page in "$files"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | preconv | groff -ww -z -man -Tutf8 2>&1)
  if [ -n "$warnings" ]; then
    echo "package-check: $page: $warnings" >&2
    exit 1
  fi
done

echo "package-check: installing into a fresh $fresh_root_suite root"
fresh_root_copy
cp "$deb" "$fresh_root/root/"
fresh_root_run "$fresh_root" '
  set -euo pipefail
  export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8
  cd /root
  apt-get update -qq
  apt-get install -y -qq ./pavoke_*.deb >/dev/null
  apt-get install -y -qq --no-install-recommends xvfb xauth xdotool man-db >/dev/null

  pavoke-cli --help | head -n 3
  folder=$(mktemp -d)
  cd "$folder"
  set +e
  pavoke-cli list inbox 2> err.txt
  status=$?
  set -e
  echo "pavoke-cli list inbox: status $status: $(cat err.txt)"
  [ "$status" -eq 3 ] || { echo "expected status 3" >&2; exit 1; }
  [ "$(wc -l < err.txt)" -eq 1 ] || { echo "expected one line" >&2; exit 1; }
  [ ! -e mixi_001.db ] || { echo "an archive was made" >&2; exit 1; }
  rm err.txt

  MANWIDTH=80 man -P cat pavoke-cli | head -n 4

  xvfb-run -a sh -c "
    pavoke & pid=\$!
    for attempt in \$(seq 1 40); do
      if xdotool search --name \"^メッセージ\$\" >/dev/null; then
        echo \"pavoke: main window shown\"; kill \$pid; exit 0
      fi
      sleep 0.5
    done
    kill \$pid; echo \"pavoke: no main window\" >&2; exit 1
  "
'
echo "package-check: PASSED"
