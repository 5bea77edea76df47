#!/usr/bin/env bash
# Every library of the program folder (and its plug-ins) exports exactly its
# interface: each name it exports is allowed by the list that
# zv_export_interface (cmake/Deliverable.cmake) kept for it, and each line of
# the list names something it exports. A list line is a name, or a name
# ending in '*' that stands for every name it begins; C++ names are
# demangled.
#   check-exports.sh <program folder> <folder of the kept lists>
set -euo pipefail
bin=$1
lists=$2
status=0
shopt -s nullglob
for library in "$bin"/*.so "$bin"/plugin/*/*.so; do
  name=$(basename "$library")
  list="$lists/$name.txt"
  if [ ! -f "$list" ]; then
    echo "$name: no export list; list its interface in an exports.txt beside its CMakeLists.txt (zv_add_library, zv_export_interface in cmake/Deliverable.cmake)"
    status=1
    continue
  fi
  patterns=()
  while IFS= read -r line; do
    line="${line%%#*}"
    [[ $line =~ ^[[:space:]]*(.*[^[:space:]])?[[:space:]]*$ ]] || continue
    [ -n "${BASH_REMATCH[1]}" ] && patterns+=("${BASH_REMATCH[1]}")
  done <"$list"
  declare -A used=()
  while IFS= read -r symbol; do
    allowed=0
    for pattern in "${patterns[@]}"; do
      if [[ $pattern == *'*' && $symbol == "${pattern%'*'}"* ]] || [[ $symbol == "$pattern" ]]; then
        allowed=1
        used[$pattern]=1
      fi
    done
    if [ $allowed -eq 0 ]; then
      echo "$name exports what its exports.txt does not name: $symbol"
      status=1
    fi
  done < <(nm -DC --defined-only "$library" | cut -d' ' -f3- | sort -u)
  for pattern in "${patterns[@]}"; do
    if [ -z "${used[$pattern]:-}" ]; then
      echo "$name does not export what its exports.txt names: $pattern"
      status=1
    fi
  done
  unset used
done
exit $status
