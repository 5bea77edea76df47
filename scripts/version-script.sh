#!/usr/bin/env bash
# Writes a linker version script that publishes what a library's export
# macro marks: the names its own objects define as global with default
# visibility, and the virtual table and type information of a class with
# such members (which the compiler may emit weak). Every other name is
# hidden: the standard library's template instances and type information,
# and whatever static libraries bring in.
#   version-script.sh <script> <object files>...
set -euo pipefail
script=$1
shift
names=$(readelf -sW "$@" | awk '
  # "8CImgBase" of "8CImgBaseC2Ev": a length-prefixed name.
  function prefixed(s,   n) {
    if (!match(s, /^[0-9]+/)) return ""
    n = substr(s, 1, RLENGTH) + 0
    return substr(s, 1, RLENGTH + n)
  }
  $6 == "DEFAULT" && $7 != "UND" && NF >= 8 {
    if ($5 == "GLOBAL") {
      print $8
      member = $8
      if (sub(/^_ZNK?/, "", member)) classes[prefixed(member)] = 1
    }
    described = $8
    if (sub(/^_ZT[VIS]/, "", described)) info[$8] = prefixed(described)
  }
  END { for (name in info) if (info[name] in classes) print name }
' | sort -u | sed 's/.*/    &;/')
{
  echo "{"
  if [ -n "$names" ]; then
    echo "  global:"
    echo "$names"
  fi
  echo "  local: *;"
  echo "};"
} >"$script.tmp"
mv "$script.tmp" "$script"
