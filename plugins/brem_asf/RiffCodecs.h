#pragma once

// Codecs as ASF and AVI files tag them (a video stream's FourCC, a sound
// stream's WAVE format tag), told as users know them for the codecs the
// player does not decode, and the tags themselves as text for the rest.

#include "ReadProblems.h"

#include <cstdint>
#include <string>

// The codec a video FourCC (first character in the low byte) names, letter
// case aside; Other for one not listed.
KnownCodec VideoCodecOfFourCc(uint32_t fourCc);
// The codec a WAVE format tag names; Other for one not listed.
KnownCodec SoundCodecOfFormatTag(uint32_t formatTag);

// The FourCC as its four characters where they are printable, else as
// "0x" and eight hexadecimal digits.
std::string FourCcText(uint32_t fourCc);
// "format 0x0161".
std::string FormatTagText(uint32_t formatTag);

// Why a track is not played: the reason naming its codec.
ReadReason VideoNotDecodedReason(uint32_t fourCc);
ReadReason SoundNotDecodedReason(uint32_t formatTag);
