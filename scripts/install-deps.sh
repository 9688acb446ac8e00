#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the build's needs this machine lacks.
set -euo pipefail

needed=(cmake make g++ libgtest-dev)
if [ "${1:-}" = "--all" ] || [ "${1:-}" = "--bench" ]; then
  needed+=(clang clang-format libclang-rt-14-dev libbenchmark-dev strace python3-vobject python3-pyte lintian
           abook khard  # the peers that read the export
           radicale vdirsyncer curl)  # a CardDAV server and the sync with it
fi
if [ "${1:-}" = "--bench" ]; then
  needed+=(abook vdirsyncer)  # the export, the import and the query against abook; the sync
fi

missing=()
for pkg in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
