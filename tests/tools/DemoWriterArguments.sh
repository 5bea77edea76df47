#!/usr/bin/env bash
# The demo writer takes options as options: --help prints the usage and
# writes nothing, an unknown option or a missing folder prints it and ends
# with status 2, and a folder named like an option follows "--".
#   DemoWriterArguments.sh <zorvane-demo-writer> <work folder>
set -u
writer=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
status=0
fail() { echo "FAIL: $*"; status=1; }

out=$("$writer" --help 2>&1); code=$?
[ $code -eq 0 ] || fail "--help ends with $code"
[[ $out == *usage:* ]] || fail "--help prints no usage: $out"
for args in "" "--fast" "-x" "one two" "--help-me"; do
  # shellcheck disable=SC2086
  out=$("$writer" $args 2>&1); code=$?
  [ $code -eq 2 ] || fail "'$args' ends with $code"
  [[ $out == *usage:* ]] || fail "'$args' prints no usage: $out"
done
[ -z "$(ls -A .)" ] || fail "something was written: $(ls -A .)"
exit $status
