// Every family's search lists a group from its earliest picture to its
// latest, as the player opens it: each family's demo group, whole and with
// its first file cut short, against the pictures its files deliver.

#include "DamagedReading.h"
#include "DaxDemo.h"
#include "NirkDemo.h"
#include "OjuFile.h"
#include "QorDemo.h"
#include "SvrDemo.h"
#include "WuvDemo.h"
#include "ZekDemo.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plugintest;
namespace fs = std::filesystem;

namespace {

struct Family
{
    const char* name;
    const char* plugin;
    // Writes a demo group of two channels or more into the folder; a file
    // of it, the group's first.
    std::function<fs::path(const fs::path&)> write;
    size_t framesAt = 0; // where a file's frames begin
    PictureClock clock = PictureClock::Calendar;
};

const Family kFamilies[] = {
    {".264", DAX_PLUGIN,
     [](const fs::path& folder) {
         return daxfixture::WriteDemoFolder(
                    folder, {.days = 1, .recordingsPerDay = 1, .seconds = 3, .channels = 2, .width = 64, .height = 48})
             .front()
             .path;
     },
     4198400},
    {"Wuv", WUV_PLUGIN,
     [](const fs::path& folder) {
         return wuvfixture::WriteWuvDemo(folder, {.seconds = 4, .channels = 2, .width = 160, .height = 96})
             .front()
             .path;
     },
     0x500000},
    {".grec", QOR_PLUGIN,
     [](const fs::path& folder) {
         return qorfixture::WriteQorDemo(folder, {.channels = 2, .seconds = 3, .width = 160, .height = 96})
             .front()
             .path;
     },
     10752},
    {".hdt", ZEK_PLUGIN,
     [](const fs::path& folder) {
         return zekfixture::WriteZekDemo(folder, {.channels = 2, .seconds = 3, .width = 160, .height = 96})
             .front()
             .path;
     },
     200040, PictureClock::DayTime},
    {".svr", MOLK_PLUGIN,
     [](const fs::path& folder) {
         return molkfixture::WriteSvrDemoGroup(folder, {.seconds = 3, .channels = 2, .width = 160, .height = 96})
             .channels.front()
             .path;
     },
     0x10000},
    {"device-typed .h264", NIRK_PLUGIN,
     [](const fs::path& folder) {
         return nirkfixture::WriteNirkDemoGroup(folder, {.seconds = 3, .channels = 2, .width = 160, .height = 96})
             .channels.front()
             .path;
     },
     0x10000},
    {"elementary stream", OJU_PLUGIN,
     [](const fs::path& folder) { return ojufixture::WriteOjuDemo(folder, 3, 160, 96).front().path; }, 0,
     PictureClock::FromStart},
};

} // namespace

TEST(FamilyGroups, ListedFromTheEarliestPictureToTheLatest)
{
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.name);
        PluginHost host(family.plugin);
        testsupport::TempDir demo;
        const fs::path file = family.write(demo.Path());
        // A first file cut short ends before the others: the group still
        // runs to the latest picture of any.
        const size_t framesAt = family.framesAt;
        const std::vector<testsupport::Damage> cuts{
            {"whole", testsupport::Damage::Kind::Inside, [](std::string bytes) { return bytes; }},
            {"first file cut", testsupport::Damage::Kind::Cut,
             [=](std::string bytes) {
                 const size_t size = bytes.size();
                 return testsupport::CutTo(std::move(bytes), framesAt + (size - framesAt) * 3 / 4);
             }},
        };
        testsupport::TempDir copies;
        for (size_t i = 0; i < cuts.size(); ++i) {
            SCOPED_TRACE(cuts[i].name);
            const fs::path copy =
                testsupport::DamagedCopy(demo.Path(), copies.Path() / std::to_string(i), file, cuts[i]);
            const Listed listed = SearchFor(host, copy.parent_path().string() + "/", copy.string());
            ASSERT_TRUE(listed.group) << "listed";
            ExpectListedAsItsPictures(host, *listed.group, family.clock);
        }
    }
}
