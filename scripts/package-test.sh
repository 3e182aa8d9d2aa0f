#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), installs it on this machine and checks the
# installed copy: --help and --version of the four programs, the manual page, a report of the
# tiny sample's month in a host folder that holds only connections.ini and login.ini (the
# preview module and the templates come from the package), the nightly unit's script, and the
# example units. Then it removes the package and checks that nothing of it is left under /usr,
# and that the run wrote nothing outside the host folder.
#
# Needs root (dpkg). The package stays installed only for the length of the checks, and is
# removed on every way out. A machine that has vurido installed already is left alone.
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
repo=$PWD

fail() { echo "package-test: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
installed() { dpkg-query -W -f='${Status}' vurido 2>/dev/null | grep -q 'install ok installed'; }
installed && fail "vurido is installed on this machine already; remove it first (dpkg -r vurido)"

bash scripts/package.sh
deb=$(ls "$repo"/build-package/vurido_*.deb)

work=$(mktemp -d "${TMPDIR:-/tmp}/vurido-package-test.XXXXXX")
host=$work/shop
mkdir -p "$host" "$work/db" "$work/tmp"
mkdir -m 700 "$work/runtime"  # Qt takes no runtime folder that others may enter

# dpkg waits for no one: another installation of this machine holding its lock is tried again.
dpkg_locked() {
  local tries=0 out
  until out=$(dpkg "$@" 2>&1); do
    if ! grep -q 'lock' <<<"$out" || [ $((tries += 1)) -gt 60 ]; then echo "$out" >&2; return 1; fi
    sleep 5
  done
  echo "$out"
}

# The package goes on every way out, also one that failed half installed.
removed=0
remove() {
  removed=1
  dpkg_locked -r vurido >/dev/null
}
cleanup() {
  if [ "$removed" = 0 ] && dpkg-query -W vurido >/dev/null 2>&1; then dpkg_locked --purge vurido >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The folders of the package's paths that the system has already (/usr/bin, ...) stay after it.
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | sed 's|/$||' | grep -v '^$' > "$work/paths"
while read -r p; do if [ -e "$p" ]; then echo "$p"; fi; done < "$work/paths" > "$work/before"
touch "$work/stamp"
dpkg_locked -i "$deb" >/dev/null
echo "package-test: installed $(basename "$deb")"

module_dir=$(dirname "$(dpkg -L vurido | grep '/libZivAzazadu.so$')")
for program in vurido-report report-host vurido-cds vurido-sampledb; do
  help=$(/usr/bin/$program --help) || fail "$program --help failed"
  [[ $help == "Usage: $program "* ]] || fail "$program --help: $help"
  [[ $(/usr/bin/$program --version) == "$program (Vurido) "* ]] || fail "$program --version"
done
[ "$(man -w vurido-report)" = /usr/share/man/man1/vurido-report.1.gz ] ||
  fail "man -w vurido-report: $(man -w vurido-report 2>&1) (does /etc/dpkg/dpkg.cfg.d exclude /usr/share/man?)"

# The shop's own files only; the database lies elsewhere, as a shop's often does.
/usr/bin/vurido-sampledb --size tiny "$work/db/shop.fdb" >/dev/null
printf '[Orvane]\nDatabase=%s\nUser_Name=SYSDBA\nServerCharSet=UTF8\n' "$work/db/shop.fdb" > "$host/connections.ini"
cp host/sample/login.ini "$host/login.ini"
# The run's own temporary files and the client's configuration folder go to folders of the test.
run_env=(env -u VURIDO_HOST_DIR -u VURIDO_FIREBIRD_ROOT TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime")
"${run_env[@]}" /usr/bin/vurido-report --host-dir "$host" --from 2020/10/01 --to 2020/10/31 --level minor \
  --pdf "$work/report.pdf" --verbose > "$work/report.out" 2> "$work/report.err" ||
  { cat "$work/report.err" >&2; fail "the report of the sample's month failed"; }
grep -qx "preview module: $module_dir/libZivAzazadu.so" "$work/report.err" ||
  fail "the run did not take the installed preview module: $(grep -m1 'preview module' "$work/report.err")"
grep -qx "report templates: /usr/share/vurido/rtm/" "$work/report.err" ||
  fail "the run did not take the installed templates: $(grep -m1 'report templates' "$work/report.err")"
pdftotext "$work/report.pdf" "$work/report.txt"
grep -q '2020/10/01' "$work/report.txt" || fail "the PDF does not show the month 2020/10/01 to 2020/10/31"
grep -q '^報表完成: ' "$work/report.out" || fail "no summary line: $(cat "$work/report.out")"
ls -A "$work/tmp" | grep -q . && fail "the run left files in its TMPDIR: $(ls -A "$work/tmp")"

# The nightly unit's script on a sales day of the sample, and the example units.
"${run_env[@]}" VURIDO_DAY=2020/10/15 /usr/libexec/vurido/nightly-report "$host" > "$work/nightly.out" 2>&1 ||
  { cat "$work/nightly.out" >&2; fail "nightly-report failed"; }
[ -s "$host/reports/銷售日報表_20201015.pdf" ] || fail "nightly-report wrote no PDF: $(cat "$work/nightly.out")"
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$work/units"
  cp /usr/share/doc/vurido/examples/vurido-report@.service "$work/units/vurido-report@srv-shop.service"
  cp /usr/share/doc/vurido/examples/vurido-report@.timer "$work/units/vurido-report@srv-shop.timer"
  # Only the unit files' own faults: the user of the example need not exist here.
  verified=$(systemd-analyze verify "$work"/units/* 2>&1 || true)
  faults=$(grep -v "user vurido\|group vurido" <<<"$verified" || true)
  [ -z "$faults" ] || fail "systemd-analyze verify of the example units: $faults"
else
  echo "package-test: no systemd-analyze on this machine: the example units are not verified"
fi

dpkg -L vurido > "$work/installed"
remove
installed && fail "dpkg -r vurido left the package installed"
left=$({ grep -vxFf "$work/before" "$work/installed" || true; } | while read -r p; do if [ -e "$p" ]; then echo "$p"; fi; done)
[ -z "$left" ] || fail "dpkg -r left: $left"
strays=$(find /usr /etc /opt /srv /var -xdev -newer "$work/stamp" \( -iname '*vurido*' -o -iname '*ZivAzazadu*' \) \
  -not -path "$repo/*" -print 2>/dev/null || true)
[ -z "$strays" ] || fail "left outside the host folder: $strays"
ls -A "$work/runtime" | grep -qv '^vurido-firebird-' && fail "the runs left in XDG_RUNTIME_DIR: $(ls -A "$work/runtime")"
echo "package-test: installed, ran the month of the sample from $host, removed; nothing left"
