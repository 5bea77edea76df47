// Ini text from any source: parse, look up, edit and write back, then parse
// the result again; nothing may crash and an edit must read back, the same
// bytes written as a value among them.

#include "IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CIniFile ini = CIniFile::Parse(bytes);
    for (const std::string& section : ini.SectionNames()) {
        for (const std::string& key : ini.KeyNames(section)) (void)ini.GetValue(section, key);
    }
    ini.SetValue("Fuzz", "Key", "Value");
    ini.SetValue("Fuzz", "Bytes", bytes);
    const CIniFile again = CIniFile::Parse(ini.Serialize());
    if (again.GetValue("fuzz", "KEY") != std::string("Value")) std::abort();
    if (again.GetValue("fuzz", "bytes") != bytes) std::abort();
    return 0;
}
