/*
 * Assembles an information-frame payload. It starts from a zeroed 4-byte head, appends each
 * present block at its full size, and then writes the flags and length over the placeholder head.
 */
#include "InfoFrame.h"

namespace testkit {

namespace {

void AppendGps(Bytes& out, const GpsSample& gps)
{
    const size_t at = out.size();
    // Resizing first gives the block its full 44 bytes; bytes 28 to 43 are never written and stay
    // zero.
    out.resize(at + kGpsBlockSize);
    Put32(out, at + 0, gps.valid ? 1 : 0);
    Put32(out, at + 4, static_cast<uint32_t>(gps.speedUnit));
    Put16(out, at + 8, static_cast<uint16_t>(gps.course));
    Put16(out, at + 10, static_cast<uint16_t>(gps.speedHundredths));
    PutDouble(out, at + 12, gps.longitude);
    PutDouble(out, at + 20, gps.latitude);
}

void AppendGSensor(Bytes& out, const GSensorSample& g)
{
    const size_t at = out.size();
    out.resize(at + kGSensorBlockSize);
    Put16(out, at + 0, static_cast<uint16_t>(g.x));
    Put16(out, at + 2, static_cast<uint16_t>(g.y));
    Put16(out, at + 4, static_cast<uint16_t>(g.z));
    Put16(out, at + 6, static_cast<uint16_t>(g.unit));
}

void AppendStatus(Bytes& out, const StatusSample& status)
{
    const size_t at = out.size();
    // The caller's bytes go in whole, then bytes 0 and 7 are overwritten, so other[0] and other[7]
    // never reach the output.
    AppendBytes(out, status.other);
    Put8(out, at + 0, status.acc);
    Put8(out, at + 7, status.io);
}

} // namespace

Bytes BuildInfoFrame(const InfoFrameContent& content)
{
    Bytes out(kInfoHeadSize);
    uint16_t flags = 0;
    if (content.gps) {
        flags |= kInfoHasGps;
        AppendGps(out, *content.gps);
    }
    if (content.gsensor) {
        flags |= kInfoHasGSensor;
        AppendGSensor(out, *content.gsensor);
    }
    if (content.status) {
        flags |= kInfoHasStatus;
        AppendStatus(out, *content.status);
    }
    Put16(out, 0, flags);
    // The length counts the head too: GPS alone gives 48.
    Put16(out, 2, content.zeroLength ? 0 : static_cast<uint16_t>(out.size()));
    return out;
}

} // namespace testkit
