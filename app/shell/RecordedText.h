#pragma once

// Texts a recorder wrote into its recordings (I/O names, driver, plate,
// terminal texts) cross the plug-in contract as the bytes recorded; the
// program shows them as UTF-8 when they are valid UTF-8, else as code page
// 936.
//
// Thread: any.

#include <QString>

#include <cstddef>

// The text of at most maxBytes bytes, up to the first zero.
QString RecordedText(const char* bytes, size_t maxBytes);
