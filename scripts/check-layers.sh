#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a folder above its own in the chain
# os < store < exchange < console < operations < app < main.cpp, or of a folder that is not in
# it.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(os store exchange console operations app)
rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo "${#layers[@]}"  # src/main.cpp stands above every folder
}
bad=0
while IFS= read -r file; do
  dir="${file#src/}"
  dir="${dir%%/*}"
  [ "$dir" = "main.cpp" ] && dir=main
  own=$(rank "$dir")
  while IFS= read -r header; do
    used="${header%%/*}"
    if [ "$(rank "$used")" -gt "$own" ] || [ "$(rank "$used")" -eq "${#layers[@]}" ]; then
      echo "$file includes $header, above its layer" >&2
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find src -name '*.h' -o -name '*.cpp' | sort)
exit "$bad"
