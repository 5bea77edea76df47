/*
 * Turns ASF and AVI stream codec tags into named codecs and readable text, and builds the reasons
 * for tracks the player leaves out. A video FourCC is upper-cased and searched in one table. A
 * WAVE format tag is matched exactly in another. A tag in neither table maps to Other, while its
 * text still shows the tag itself.
 */
#include "RiffCodecs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

struct FourCcCodec
{
    // Matching depends on these entries being upper case, because the FourCC is upper-cased before
    // it is compared.
    const char* fourCc; // upper case
    KnownCodec codec;
};

// Several FourCCs share one codec, so "xvid" and "DIVX" both give Mpeg4Part2.
constexpr FourCcCodec kVideo[] = {
    {"MJPG", KnownCodec::Mjpeg},      {"AVRN", KnownCodec::Mjpeg},      {"JPEG", KnownCodec::Mjpeg},
    {"M4S2", KnownCodec::Mpeg4Part2}, {"MP4S", KnownCodec::Mpeg4Part2}, {"MP4V", KnownCodec::Mpeg4Part2},
    {"XVID", KnownCodec::Mpeg4Part2}, {"DIVX", KnownCodec::Mpeg4Part2}, {"DX50", KnownCodec::Mpeg4Part2},
    {"FMP4", KnownCodec::Mpeg4Part2}, {"3IV2", KnownCodec::Mpeg4Part2}, {"RMP4", KnownCodec::Mpeg4Part2},
    {"DIV3", KnownCodec::MsMpeg4},    {"DIV4", KnownCodec::MsMpeg4},    {"MP43", KnownCodec::MsMpeg4},
    {"MP42", KnownCodec::MsMpeg4},    {"MPG4", KnownCodec::MsMpeg4},    {"AP41", KnownCodec::MsMpeg4},
    {"WMV1", KnownCodec::Wmv7},       {"WMV2", KnownCodec::Wmv8},       {"WMV3", KnownCodec::Wmv9},
    {"WVC1", KnownCodec::Vc1},        {"WMVA", KnownCodec::Vc1},        {"MPG1", KnownCodec::Mpeg1Video},
    {"PIM1", KnownCodec::Mpeg1Video}, {"MPEG", KnownCodec::Mpeg1Video}, {"MPG2", KnownCodec::Mpeg2Video},
    {"MMES", KnownCodec::Mpeg2Video}, {"H263", KnownCodec::H263},       {"S263", KnownCodec::H263},
    {"U263", KnownCodec::H263},       {"VP80", KnownCodec::Vp8},        {"VP90", KnownCodec::Vp9},
    {"AV01", KnownCodec::Av1},
};

struct TagCodec
{
    uint32_t tag;
    KnownCodec codec;
};

// Tags are compared by exact value with no range folding. Three different tags all map to Vorbis.
constexpr TagCodec kSound[] = {
    {0x0002, KnownCodec::AdpcmMs},    {0x000A, KnownCodec::WmaVoice},    {0x0011, KnownCodec::AdpcmIma},
    {0x0031, KnownCodec::Gsm},        {0x0050, KnownCodec::Mp2},         {0x0055, KnownCodec::Mp3},
    {0x0057, KnownCodec::AmrNb},      {0x0058, KnownCodec::AmrWb},       {0x0160, KnownCodec::Wma1},
    {0x0161, KnownCodec::Wma2},       {0x0162, KnownCodec::WmaPro},      {0x0163, KnownCodec::WmaLossless},
    {0x2000, KnownCodec::Ac3},        {0x674F, KnownCodec::Vorbis},      {0x6750, KnownCodec::Vorbis},
    {0x6751, KnownCodec::Vorbis},     {0x704F, KnownCodec::Opus},        {0xF1AC, KnownCodec::Flac},
};

std::string UpperFourCc(uint32_t fourCc)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(fourCc >> (8 * i) & 0xFF)));
    return text;
}

} // namespace

KnownCodec VideoCodecOfFourCc(uint32_t fourCc)
{
    const std::string text = UpperFourCc(fourCc);
    const auto found =
        std::find_if(std::begin(kVideo), std::end(kVideo), [&](const FourCcCodec& entry) { return text == entry.fourCc; });
    return found != std::end(kVideo) ? found->codec : KnownCodec::Other;
}

KnownCodec SoundCodecOfFormatTag(uint32_t formatTag)
{
    const auto found =
        std::find_if(std::begin(kSound), std::end(kSound), [&](const TagCodec& entry) { return entry.tag == formatTag; });
    return found != std::end(kSound) ? found->codec : KnownCodec::Other;
}

std::string FourCcText(uint32_t fourCc)
{
    std::string text;
    for (int i = 0; i < 4; ++i) text += static_cast<char>(fourCc >> (8 * i) & 0xFF);
    // Letter case is kept here, unlike in the lookup. A single byte that is not printable, such as
    // a zero, sends the whole tag to hexadecimal.
    if (std::all_of(text.begin(), text.end(), [](char c) { return std::isgraph(static_cast<unsigned char>(c)) || c == ' '; }))
        return text;
    char hex[16];
    // "0x", eight digits and the terminator use 11 of the 16 bytes.
    std::snprintf(hex, sizeof hex, "0x%08X", fourCc);
    return hex;
}

std::string FormatTagText(uint32_t formatTag)
{
    char text[24];
    // A tag that fits in four digits prints as "format 0x0055". Larger tags print all their
    // digits, which still fit in 24 bytes.
    std::snprintf(text, sizeof text, "format 0x%04X", formatTag);
    return text;
}

ReadReason VideoNotDecodedReason(uint32_t fourCc)
{
    // The codec travels as a number in the reason's values (Other when unlisted), with the tag's
    // text alongside, so an unlisted codec is still named.
    return {ReasonCode::VideoNotDecoded, {static_cast<int64_t>(VideoCodecOfFourCc(fourCc))}, FourCcText(fourCc)};
}

ReadReason SoundNotDecodedReason(uint32_t formatTag)
{
    return {ReasonCode::SoundNotDecoded, {static_cast<int64_t>(SoundCodecOfFormatTag(formatTag))},
            FormatTagText(formatTag)};
}
