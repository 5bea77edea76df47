/*
 * Picks the hardware backend: one VA-API instance made on the first call, unless a pointer set
 * through SetHwDeviceBackend is present. The atomic lets any thread read that pointer.
 */
#include "HwDeviceBackend.h"

#include "VaapiBackend.h"

#include <atomic>

namespace {

std::atomic<CHwDeviceBackend*>& InjectedBackend()
{
    static std::atomic<CHwDeviceBackend*> backend{nullptr};
    return backend;
}

} // namespace

CHwDeviceBackend& GetHwDeviceBackend()
{
    static CVaapiBackend vaapi;
    CHwDeviceBackend* injected = InjectedBackend().load();
    return injected != nullptr ? *injected : vaapi;
}

void SetHwDeviceBackend(CHwDeviceBackend* backend)
{
    InjectedBackend() = backend;
}
