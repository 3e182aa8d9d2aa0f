#!/usr/bin/env bash
# Installs every system package the project needs on Debian 12, non-interactively.
# Safe to run again: it first works out what is missing, and needs root (or sudo) only to
# install that; without either it names the packages to ask an administrator for.
#
# It starts nothing. firebird3.0-server is here for its server binary alone (scripts/fbserver.sh
# runs a private server from it); installing it would start and enable the system's Firebird
# service on port 3050. While set-up installs it, a policy-rc.d denies every service start, and
# afterwards the service is disabled, so it does not start at boot either.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libgl-dev
  qt6-translations-l10n
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libgtest-dev googletest
  libxlsxwriter-dev
  fonts-wqy-zenhei fontconfig shared-mime-info
  poppler-utils xvfb xauth python3
  help2man lintian file man-db
  clang libclang-rt-14-dev
  libreoffice-calc-nogui
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages already installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: installing them needs root; ask an administrator to run:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

# The system's Firebird service, which installing firebird3.0-server would start and enable.
service=firebird3.0
new_server=0
for p in "${missing[@]}"; do [ "$p" = firebird3.0-server ] && new_server=1; done

# A policy-rc.d that refuses every start (status 101) stands while the packages install, unless
# the machine has one of its own; invoke-rc.d and deb-systemd-invoke both ask it.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ "$new_server" = 1 ] && [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# scripts/setup.sh: no service starts while it installs packages.\nexit 101\n' |
    $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  own_policy=1
  trap '$SUDO rm -f "$policy"' EXIT
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
[ "$own_policy" = 1 ] && $SUDO rm -f "$policy"

if [ "$new_server" = 1 ]; then
  # Not started, and now not enabled either: neither at boot under systemd nor in the runlevels.
  $SUDO deb-systemd-helper disable "$service.service" >/dev/null 2>&1 || true
  [ -x "/etc/init.d/$service" ] && { $SUDO update-rc.d "$service" disable >/dev/null 2>&1 || true; }
  if [ -d /run/systemd/system ] && systemctl is-active --quiet "$service.service"; then
    $SUDO systemctl disable --now "$service.service"  # a start that got past the policy
  fi
  echo "setup: the system's Firebird service ($service) is installed but neither started nor enabled"
fi
echo "setup: done"
