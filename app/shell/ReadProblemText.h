#pragma once

// Read problems in the user's language: the readers report a reason code
// with its figures (ReadProblems.h), and the program words it from the
// language file here, so every window says it alike.

#include "ReadProblems.h"

#include <QString>
#include <QStringList>

// The reason alone ("cut short: 2.1 s of pictures remain"); empty for none.
QString ReadReasonText(const ReadReason& reason);
// Why a file or folder could not be opened, read or written, from the errno
// of the failure; never the system's own (English) words.
QString ReadErrorWords(int error);
// The same for an output: a path too long is one longer than the system
// takes (outputs are not held to the recordings' records).
QString WriteErrorWords(int error);
// What was wrong, without the path: "damaged data at offset 4096: 512 bytes
// skipped (cut short)", "cannot be read: permission denied", "not listed:
// the file is empty".
QString ReadProblemWords(const ReadProblem& problem);
// The path, then what was wrong.
QString ReadProblemLine(const ReadProblem& problem);
// The words that mark a group a reader found damaged or cut short
// ("Damaged", "Cut short", both in that order); none for neither.
QStringList ReadMarks(bool damaged, bool cut);
// What a group's caption adds for its marks (" - Damaged", " - Cut short",
// both); empty for neither.
QString ReadMarksSuffix(bool damaged, bool cut);
