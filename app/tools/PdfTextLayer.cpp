#include "PdfTextLayer.h"

#include <map>
#include <optional>

namespace {

constexpr char32_t kFirstRadical = 0x2E80;
constexpr char32_t kLastRadical = 0x2FDF;
// The ideographs of the basic plane: extension A and the unified block.
constexpr char32_t kFirstIdeograph = 0x3400;
constexpr char32_t kLastIdeograph = 0x9FFF;

// The ideograph each radical's glyph draws, from the fonts.
std::map<char32_t, char32_t> IdeographsOfRadicals(const std::vector<QRawFont>& fonts)
{
    std::map<char32_t, char32_t> ideographs;
    QString radicals;
    for (char32_t radical = kFirstRadical; radical <= kLastRadical; ++radical) radicals += QChar(static_cast<ushort>(radical));
    QString all;
    for (char32_t c = kFirstIdeograph; c <= kLastIdeograph; ++c) all += QChar(static_cast<ushort>(c));
    for (const QRawFont& font : fonts) {
        if (!font.isValid()) continue;
        const QVector<quint32> glyphs = font.glyphIndexesForString(all);
        std::map<quint32, char32_t> firstOfGlyph;
        for (int i = 0; i < glyphs.size(); ++i)
            if (glyphs[i] != 0) firstOfGlyph.emplace(glyphs[i], kFirstIdeograph + static_cast<char32_t>(i));
        const QVector<quint32> radicalGlyphs = font.glyphIndexesForString(radicals);
        for (int i = 0; i < radicalGlyphs.size(); ++i) {
            const auto found = firstOfGlyph.find(radicalGlyphs[i]);
            if (radicalGlyphs[i] != 0 && found != firstOfGlyph.end())
                ideographs.emplace(kFirstRadical + static_cast<char32_t>(i), found->second);
        }
    }
    return ideographs;
}

// The four hex digits at `at` as a number; none when they are not.
std::optional<char32_t> Hex4(const QByteArray& bytes, int at)
{
    if (at < 0 || at + 4 > bytes.size()) return std::nullopt;
    bool ok = false;
    const uint value = bytes.mid(at, 4).toUInt(&ok, 16);
    return ok ? std::optional<char32_t>(value) : std::nullopt;
}

// Rewrites the destinations of one "beginbfrange" line from `start` to
// `end`: "<a> <b> <dest>" (one destination only when a is b: a longer range
// counts up from it) or "<a> <b> [<d1> <d2> ...]".
void RepairLine(QByteArray& pdf, int start, int end, const std::map<char32_t, char32_t>& ideographs)
{
    std::vector<int> codes; // where each <hhhh> of the line starts its digits
    for (int at = pdf.indexOf('<', start); at >= 0 && at < end; at = pdf.indexOf('<', at + 1))
        if (at + 5 < end && pdf[at + 5] == '>') codes.push_back(at + 1);
    if (codes.size() < 3) return;
    const bool array = pdf.indexOf('[', start) >= 0 && pdf.indexOf('[', start) < end;
    if (!array && (codes.size() != 3 || Hex4(pdf, codes[0]) != Hex4(pdf, codes[1]))) return;
    for (size_t i = 2; i < codes.size(); ++i) {
        const std::optional<char32_t> code = Hex4(pdf, codes[i]);
        if (!code) continue;
        const auto found = ideographs.find(*code);
        if (found == ideographs.end()) continue;
        const QByteArray digits = QByteArray::number(static_cast<uint>(found->second), 16).toUpper().rightJustified(4, '0');
        pdf.replace(codes[i], 4, digits);
    }
}

} // namespace

QByteArray RepairPdfTextLayer(QByteArray pdf, const std::vector<QRawFont>& fonts)
{
    std::optional<std::map<char32_t, char32_t>> ideographs; // made when a map is met
    for (int map = pdf.indexOf("begincmap"); map >= 0; map = pdf.indexOf("begincmap", map + 1)) {
        const int mapEnd = pdf.indexOf("endcmap", map);
        if (mapEnd < 0) break;
        for (int section = pdf.indexOf("beginbfrange", map); section >= 0 && section < mapEnd;
             section = pdf.indexOf("beginbfrange", section + 1)) {
            const int sectionEnd = pdf.indexOf("endbfrange", section);
            if (sectionEnd < 0 || sectionEnd > mapEnd) break;
            if (!ideographs) ideographs = IdeographsOfRadicals(fonts);
            for (int line = pdf.indexOf('\n', section) + 1; line > 0 && line < sectionEnd;) {
                int lineEnd = pdf.indexOf('\n', line);
                if (lineEnd < 0 || lineEnd > sectionEnd) lineEnd = sectionEnd;
                RepairLine(pdf, line, lineEnd, *ideographs);
                line = lineEnd + 1;
            }
        }
        map = mapEnd;
    }
    return pdf;
}
