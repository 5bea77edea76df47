// Ini text from any source: parse, look up, edit and write back, then parse
// the result again; nothing may crash, an edit must read back (the same
// bytes written as a value among them), and the edited file must answer
// every look-up as the file it writes reads back.

#include "IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CIniFile ini = CIniFile::Parse(bytes);
    for (const std::string& section : ini.SectionNames()) {
        for (const std::string& key : ini.KeyNames(section))
            (void)ini.GetValue(section, key);
    }
    // Keys added to the file's first sections (moving the sections after
    // them) and a key of them deleted (a later one of its name comes
    // forward).
    const std::vector<std::string> sections = ini.SectionNames();
    for (size_t i = 0; i < sections.size() && i < 3; ++i)
        ini.SetValue(sections[i], "Fuzz" + std::to_string(i), "v");
    if (!sections.empty()) {
        const std::vector<std::string> keys = ini.KeyNames(sections.front());
        if (!keys.empty()) ini.DeleteKey(sections.front(), keys.front());
    }
    ini.SetValue("Fuzz", "Key", "Value");
    ini.SetValue("Fuzz", "Bytes", bytes);
    const CIniFile again = CIniFile::Parse(ini.Serialize());
    if (again.GetValue("fuzz", "KEY") != std::string("Value")) std::abort();
    if (again.GetValue("fuzz", "bytes") != bytes) std::abort();
    if (again.SectionNames() != ini.SectionNames()) std::abort();
    for (const std::string& section : again.SectionNames()) {
        if (again.KeyNames(section) != ini.KeyNames(section)) std::abort();
        for (const std::string& key : again.KeyNames(section)) {
            if (again.GetValue(section, key) != ini.GetValue(section, key)) std::abort();
        }
    }
    return 0;
}
