#include "NalUnits.h"

bool SplitLengthPrefixed(std::span<const uint8_t> data, int lengthSize, std::vector<LengthPrefixedUnit>& units)
{
    units.clear();
    if (lengthSize != 1 && lengthSize != 2 && lengthSize != 4) return false;
    const size_t fieldSize = static_cast<size_t>(lengthSize);
    for (size_t at = 0; at < data.size();) {
        if (data.size() - at < fieldSize) break;
        size_t length = 0;
        for (size_t i = 0; i < fieldSize; ++i) length = length << 8 | data[at + i];
        if (length > data.size() - at - fieldSize) break;
        units.push_back({at, data.subspan(at + fieldSize, length)});
        at += fieldSize + length;
        if (at == data.size()) return true;
    }
    units.clear();
    return false;
}
