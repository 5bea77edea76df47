#!/usr/bin/env bash
# The utility library, the core, the plug-ins, the disk reader and the support
# libraries (but the image library, which stands on QImage) stay free of Qt.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
folders=()
for f in common core plugins recorderdisk support/gpsexport support/mp4writer support/mapbridge; do
  [ -d "$f" ] && folders+=("$f")
done
[ ${#folders[@]} -eq 0 ] && exit 0
if hits=$(grep -rnE '#\s*include\s*<Q' "${folders[@]}"); then
  echo "Qt headers below the user interface:"
  echo "$hits"
  exit 1
fi
