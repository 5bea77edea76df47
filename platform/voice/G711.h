#pragma once

// G.711 expansion by table, on the 16-bit scale of ITU-T G.711: A-law from
// +-8 to +-32256, mu-law up to +-32124, except that the mu-law zero codes
// decode to -2 (0x7F) and +2 (0xFF) rather than to 0.

#include "VoiceExport.h"

#include <cstdint>

// Expands `count` codes into `count` 16-bit samples at `out` (native byte
// order; `out` needs no alignment). Nothing happens for a count below 1.
VOICE_API void G711ExpandALaw(const uint8_t* codes, int count, uint8_t* out);
VOICE_API void G711ExpandMuLaw(const uint8_t* codes, int count, uint8_t* out);
