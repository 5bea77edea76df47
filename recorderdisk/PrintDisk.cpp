/*
 * Writes a text dump of a media partition to a caller's printf-style callback, and passes the
 * caller's pointer with each call. Dump opens the drive through a sector cache and bounds a reader
 * to the partition. It prints the header whatever its values hold. Only when the header passes the
 * check does it go on to the tables, or to every unit through a CUnitRing. DumpUnit prints each
 * unit's head, optional detail and tail. A failed read ends that unit only, and the next unit is
 * still dumped.
 */
#include "PrintDisk.h"

#include "RawReader.h"
#include "UnitIndex.h"
#include "UnitRing.h"

#include <ctime>
#include <vector>

namespace {

constexpr const char* kHeadLine = "*******************************HEAD********************************** \n";
constexpr const char* kBadTabLine =
    "*******************************BAD TAB********************************** \n";
constexpr const char* kBodyLine = "*******************************BODY********************************** \n";
constexpr const char* kBodyEndLine =
    "*****************************BODY END******************************** \n";
constexpr const char* kBlockHeadLine = "*********************BLOCK HEAD********************** \n";
constexpr const char* kBlockDetailLine = "*********************BLOCK DETAIL********************** \n";
constexpr const char* kBlockTailLine = "*******************BLOCK TAIL******************* \n";

// The value is reinterpreted for %d, so values above INT_MAX print as negative numbers.
int AsInt(uint32_t value)
{
    return static_cast<int>(value);
}

} // namespace

CPrintDisk::CPrintDisk(PartOpenParam param, DiskDetailPrintFn print, void* user)
    : m_param(std::move(param)), m_print(print), m_user(user)
{
}

void CPrintDisk::PrintTime(uint32_t time)
{
    // The seconds since the epoch are shown in UTC through gmtime_r; example: 86400 prints
    // [1970.01.02 00:00:00].
    const time_t seconds = time;
    struct tm utc
    {
    };
    gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "[%04d.%02d.%02d %02d:%02d:%02d]\n", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    // The finished text goes as an argument, not as the format, so the callback formats nothing
    // inside it.
    m_print(m_user, "%s", text);
}

void CPrintDisk::DumpHead(const MediaPartHead& head)
{
    m_print(m_user, kHeadLine);
    m_print(m_user, "Description : %s\n", head.description.c_str());
    m_print(m_user, "FormatFlag : 0x%08x\n", head.formatFlag);
    m_print(m_user, "FmtVersion : %d\n", AsInt(head.fmtVersion));
    m_print(m_user, "BlkCount : %d\n", AsInt(head.blkCount));
    m_print(m_user, "BlkSize : 0x%08x\n", head.blkSize);
    m_print(m_user, "BBTabOffs : 0x%08x\n", head.bbTabOffs);
    m_print(m_user, "BBTabBakOffs : 0x%08x\n", head.bbTabBakOffs);
    m_print(m_user, "BBCounterOffs : 0x%08x\n", head.bbCounterOffs);
    m_print(m_user, "BBCounterBakOffs : 0x%08x\n", head.bbCounterBakOffs);
    m_print(m_user, "Encrypt : %d\n", head.encrypt);
    m_print(m_user, "EncryptMap : 0x%08x\n", head.encryptMap);
    // The password itself never leaves the library.
    m_print(m_user, "CipherCode : %s\n", head.cipherCode[0] != 0 ? "(set)" : "(none)");
    m_print(m_user, " \n");
}

void CPrintDisk::DumpTables(const CRawReader& partition, const MediaPartHead& head)
{
    m_print(m_user, kBadTabLine);
    // One bit per unit, rounded up: 65536 units give 8192 bytes, printed 16 to a line in hex.
    std::vector<uint8_t> bitmap((uint64_t{head.blkCount} + 7) / 8);
    if (!partition.Read(head.bbTabOffs, static_cast<uint32_t>(bitmap.size()), bitmap.data())) return;
    m_print(m_user, "BadBlockTab:");
    for (size_t i = 0; i < bitmap.size(); ++i) {
        if (i % 16 == 0) m_print(m_user, "\n");
        m_print(m_user, " %02x", bitmap[i]);
    }
    m_print(m_user, "\n");
    // One decimal counter per unit, printed 20 to a line.
    std::vector<uint8_t> counters(head.blkCount);
    // A failed counter read ends the tables here, after the bitmap has already been printed.
    if (!partition.Read(head.bbCounterOffs, head.blkCount, counters.data())) return;
    m_print(m_user, "PossibleBBTab:");
    for (size_t i = 0; i < counters.size(); ++i) {
        if (i % 20 == 0) m_print(m_user, "\n");
        m_print(m_user, " %d", counters[i]);
    }
    m_print(m_user, "\n");
}

void CPrintDisk::DumpUnit(CUnitRing& ring, uint32_t unit, int level)
{
    const UnitLayout& layout = ring.Layout();
    m_print(m_user, "\n\n");
    // The offset is from the partition's start, not the drive's; example: unit 2 of
    // 0x10000000-byte units is at 0x20800000, printed as 545259520.
    m_print(m_user, "[NUM] : %d, %lld\n", AsInt(unit),
            static_cast<long long>(kUnitAreaOffset + uint64_t{unit} * layout.blkSize));
    m_print(m_user, kBlockHeadLine);
    const std::optional<BlockHead> head = ring.ReadHead(unit);
    if (!head) return;
    m_print(m_user, "ValidFlag : 0x%08x\n", head->validFlag);
    m_print(m_user, "RecSeq : %d\n", AsInt(head->recSeq));
    m_print(m_user, "RecTime : %d, ", AsInt(head->recTime));
    PrintTime(head->recTime);
    // A head with sequence 0 ends the unit's dump after its head, with no detail and no tail.
    if (head->recSeq == 0) return;
    // Level 2 goes straight from the head to the tail; only level 3 and above read the channels,
    // the store map and the index.
    if (level >= 3) {
        m_print(m_user, kBlockDetailLine);
        m_print(m_user, "pre_RecTime : %d\n", AsInt(head->preRecTime));
        m_print(m_user, "AlmDelayTime : %d\n", AsInt(head->almDelayTime));
        m_print(m_user, "VehicleID : %s\n", head->vehicleId.c_str());
        m_print(m_user, "VehicleNum : %s\n", head->vehicleNum.c_str());
        m_print(m_user, "media_chn_bitmap : 0x%08x\n", head->mediaChnBitmap);
        for (int n = 0; n < kUnitChannels; ++n) {
            // Bit n of the unit's bitmap stands for channel n; only channels whose bit is set are
            // printed.
            if (!((head->mediaChnBitmap >> n) & 1)) continue;
            const ChnProp& prop = head->prop[static_cast<size_t>(n)];
            m_print(m_user, "prop[%d] : VType = %d\n", n, prop.vType);
            m_print(m_user, "prop[%d] : FrameRate = %d\n", n, prop.frameRate);
            m_print(m_user, "prop[%d] : Resolution = %d\n", n, prop.resolution);
            m_print(m_user, "prop[%d] : AType = %d\n", n, prop.aType);
            m_print(m_user, "prop[%d] : Bitrate = %d\n", n, AsInt(prop.bitrate));
            m_print(m_user, "prop[%d] : gop = %d\n", n, prop.gop);
            m_print(m_user, "prop[%d] : Sample = %d\n", n, AsInt(prop.sample));
            m_print(m_user, "prop[%d] : BitWidth = %d\n", n, AsInt(prop.bitWidth));
            m_print(m_user, "prop[%d] : audio_frame_len = %d\n", n, AsInt(prop.audioFrameLen));
        }
        if (layout.hasExtensions) {
            // A store map that cannot be read ends the unit's dump before its index and tail.
            const std::optional<StoreMap> store = ring.ReadStoreMap(unit);
            if (!store) return;
            m_print(m_user, "ChnStoreMode : %d\n", AsInt(store->storeMode));
            m_print(m_user, "ChnStoreMap : 0x%08x\n", store->storeMap);
        }
        // The index as the readers find it: the entries of the channels of
        // the unit's bitmap, packed.
        UnitIndex index;
        // Only segments and events are loaded; a load that fails ends the unit's dump before its
        // tail.
        if (!LoadUnitIndex(ring.UnitReader(unit), layout, head->mediaChnBitmap, kIndexSegments | kIndexEvents,
                           index))
            return;
        size_t segments = 0;
        // The count printed is the sum over all channels, and the segments then follow channel by
        // channel.
        for (const auto& channel : index.segments)
            segments += channel.size();
        if (segments > 0) {
            m_print(m_user, "Rec Seg : count = %d\n", static_cast<int>(segments));
            for (const auto& channel : index.segments) {
                for (const RecSegItem& s : channel)
                    m_print(m_user, "  s = %d, e = %d, spos = %d, epos = %d, totalsize = %d\n", AsInt(s.s),
                            AsInt(s.e), AsInt(s.spos), AsInt(s.epos), AsInt(s.totalsize));
            }
        }
        if (!index.events.empty()) {
            m_print(m_user, "Event : count = %d\n", static_cast<int>(index.events.size()));
            for (const EventInfo& event : index.events)
                m_print(m_user, "  info : pts = %lld, pos = %d, type = %lld\n",
                        static_cast<long long>(event.pts), AsInt(event.pos),
                        static_cast<long long>(event.type));
        }
    }
    m_print(m_user, kBlockTailLine);
    // A tail that cannot be read ends this unit only; Dump goes on with the next one.
    const std::optional<BlockTail> tail = ring.ReadTail(unit);
    if (!tail) return;
    m_print(m_user, "RecSeq : %d\n", AsInt(tail->recSeq));
    m_print(m_user, "StartTime : %d, ", AsInt(tail->startTime));
    PrintTime(tail->startTime);
    m_print(m_user, "EndTime : %d, ", AsInt(tail->endTime));
    PrintTime(tail->endTime);
    m_print(m_user, "Ex RecSeq : %d\n", AsInt(tail->exRecSeq));
    m_print(m_user, "Ex StartTime : %d, ", AsInt(tail->exStartTime));
    PrintTime(tail->exStartTime);
    m_print(m_user, "Ex EndTime : %d, ", AsInt(tail->exEndTime));
    PrintTime(tail->exEndTime);
}

void CPrintDisk::Dump(int level)
{
    CSectorCache cache;
    // When the drive cannot be opened, nothing at all is printed.
    if (!cache.Open(m_param.devicePath)) return;
    const CRawReader partition(cache, m_param.partitionStart, m_param.partitionLength);
    uint8_t bytes[kMediaHeadSize];
    if (!partition.Read(0, sizeof bytes, bytes)) return;
    const MediaPartHead head = ParseMediaPartHead(bytes);
    // The header is printed before it is checked, so a refused header's values still show.
    DumpHead(head);
    // Tables and units only where the header's values fit the partition.
    const int32_t formatType = head.formatFlag == kMediaPartVariantMagic ? 19 : 0;
    if (CheckMediaPartHead(head, formatType, m_param.partitionLength) != HeadCheck::Accepted) return;
    // Level 0 prints only the tables; level 1 and negative levels stop after the header; level 2
    // and above dump the units.
    if (level == 0) {
        DumpTables(partition, head);
        return;
    }
    if (level < 2) return;
    m_print(m_user, kBodyLine);
    // The ring reads the units through the partition reader and the header checked above.
    CUnitRing ring(partition, head);
    for (uint32_t unit = 0; unit < head.blkCount; ++unit)
        DumpUnit(ring, unit, level);
    m_print(m_user, kBodyEndLine);
}
