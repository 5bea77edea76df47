#pragma once

// The text layer of a PDF file made by Qt's PDF writer, made searchable in
// Chinese. The writer names each glyph of an embedded font, in the font's
// ToUnicode map, after the lowest code point the font draws with that
// glyph. The CJK fonts draw many ideographs with the glyph of a look-alike
// radical of the blocks U+2E80..U+2FDF, so 图片 is stored as 图⽚, 无 as ⽆
// and 车 as ⻋, and a search of the file for the words finds nothing. The
// repair names such a glyph after the ideograph the fonts draw with it
// (the lowest one, as the writer would have had the radicals not come
// first). A radical no font shares with an ideograph stays as it is.
//
// The maps are rewritten in place, each code as long as before, so that
// every offset the file keeps stays right; the writer keeps the maps
// uncompressed.

#include <QByteArray>
#include <QRawFont>

#include <vector>

// `fonts`: the fonts the pages drew their Chinese texts in; the first that
// draws a radical tells its ideograph.
QByteArray RepairPdfTextLayer(QByteArray pdf, const std::vector<QRawFont>& fonts);
