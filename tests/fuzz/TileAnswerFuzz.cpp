// An answer of the tile service as any bytes, taken in pieces of a size the
// input's first byte gives: nothing may crash, a tile's body stays within
// the cap, the pieces give the answer the bytes give taken whole, and the
// reading's work stays within a small multiple of the bytes taken.

#include "TileAnswer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int piece = data[0] % 64 + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    CTileAnswer whole;
    whole.Take(bytes);
    whole.End();
    CTileAnswer pieces;
    for (int at = 0; at < bytes.size(); at += piece)
        pieces.Take(bytes.mid(at, piece));
    pieces.End();
    if (whole.Result() != pieces.Result() || whole.Body() != pieces.Body() ||
        whole.Location() != pieces.Location() || whole.Type() != pieces.Type())
        std::abort();
    if (whole.Result() == CTileAnswer::Outcome::Reading || whole.Body().size() > CTileAnswer::kMaxBodyBytes)
        std::abort();
    for (const CTileAnswer* answer : {&whole, &pieces}) {
        if (answer->Work() > 16 * answer->Taken() + 64) std::abort();
    }
    return 0;
}
