#include "CoreLog.h"

#include "ModulePath.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace {

struct CoreLogHolder
{
    std::mutex lock;                // guards log's creation
    std::unique_ptr<CLogFile2> log;
};

// Made at the first call, so it outlives whoever called first (the library
// entry, which closes the log at unload).
CoreLogHolder& Holder()
{
    static CoreLogHolder holder;
    return holder;
}

} // namespace

CLogFile2* GetCoreLog(int create)
{
    CoreLogHolder& holder = Holder();
    std::lock_guard lock(holder.lock);
    if (!holder.log && create != 0) holder.log = std::make_unique<CLogFile2>(GetCurrentModule());
    return holder.log.get();
}

unsigned HandleText(const void* handle)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle));
}
