// wuv_fuzz_seeds <folder>: writes the seed corpus of the Wuv reader's fuzz
// target in the compact form (the file without its padding's hole): a closed
// recording of two channels in two streams with sound, information records
// and an alarm, the same recording unclosed and cut, and damaged the ways
// the tests name. Run by hand when the format's fixture changes; the seeds
// are committed.

#include "FuzzSeed.h"
#include "WuvFile.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace wuvfixture;

namespace {

WuvRecording Seed()
{
    using namespace std::chrono;
    const int64_t start =
        sys_seconds(sys_days(year_month_day{year(2024), month(3), day(5)})).time_since_epoch().count();
    WuvRecording r;
    r.firstText = "SEED";
    WuvGps gps;
    gps.latitude = -33.8688;
    gps.longitude = 151.2093;
    gps.speed = 4200;
    for (int tick = 0; tick < 8; ++tick) {
        const int64_t pts = start * 1000000 + tick * 40000;
        for (uint8_t channel = 0; channel < 2; ++channel) {
            const WuvType type = tick % 4 == 0 ? WuvType::Key : WuvType::Video;
            r.packets.push_back({type, channel, 0, pts, Bytes(6, static_cast<uint8_t>(tick))});
            r.packets.push_back({type, Packed(channel, 1), 0, pts, Bytes(3, static_cast<uint8_t>(tick))});
        }
        r.packets.push_back({WuvType::Audio, 0, 0, pts, Bytes(8, 0xD5)});
        if (tick == 2) r.packets.push_back({WuvType::Info, 0, 0, pts, GpsRecord(gps)});
        if (tick == 3) r.packets.push_back({WuvType::Info, 1, 1, pts, GSensorRecord(10, -20, 980)});
        if (tick == 5) r.packets.push_back({WuvType::Alarm, 1, 0, pts, {1}});
    }
    return r;
}

void Save(const std::string& folder, const char* name, const WuvRecording& recording)
{
    const Bytes bytes = CompactWuvFile(recording);
    pluginfuzz::SaveSeed(folder, name, bytes);
    std::printf("%s: %zu bytes\n", name, bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    Save(folder, "two-channels-two-streams", Seed());
    WuvRecording r = Seed();
    r.closed = false;
    Save(folder, "unclosed", r);
    r = Seed();
    r.damage.packets.push_back({9, "x..x"});
    Save(folder, "bad-packet-tag", r);
    r = Seed();
    r.damage.packets.push_back({12, {}, {}, 0x7FFFFFF0});
    Save(folder, "packet-longer-than-the-file", r);
    r = Seed();
    r.damage.packets.push_back({0, {}, {}, {}, 5242880 + 1000000});
    Save(folder, "index-entry-elsewhere", r);
    r = Seed();
    r.damage.indexLength = 5240761;
    Save(folder, "index-too-long", r);
    return 0;
}
