#!/usr/bin/env bash
# The main program shows only texts of its language files: no literal text
# in words is handed to a message box, a window's title or text, a list's
# items or a file dialog's types (a format's name in capitals may stand).
# QtTexts.cpp holds Qt's own English texts as the keys it answers.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
[ -d app ] || exit 0
shown='(ShowMessageBox|setText|setToolTip|setWindowTitle|addItems?|setPlaceholderText|SetWindowText|SetTitle|SetMessage)\(\{?(QStringLiteral\(|QString\()?"[^"]*[A-Za-z]{2}'
types='"[A-Za-z][^"(]*[a-z][^"(]*\(\*[^"]*"'
if hits=$(grep -rnE --include='*.cpp' --include='*.h' -e "$shown" -e "$types" app --exclude-dir=theme --exclude=QtTexts.cpp); then
  echo "Literal texts shown to the user (word them in language/*, by id):"
  echo "$hits"
  exit 1
fi
