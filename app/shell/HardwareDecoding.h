#pragma once

// Whether this machine can decode video in hardware: the playback core
// decodes on VA-API, so a VA-API device must open. The configuration
// dialog offers its hardware-decoding box only then.
//
// Thread: the user-interface thread.

#include <functional>

// The answer of the probe: the first call opens a VA-API device and closes
// it again; later calls repeat the first answer.
bool IsHardwareDecodingAvailable();

// Puts a probe in place of the device test (tests); an empty probe brings
// the device test back. The remembered answer is dropped either way.
void SetHardwareDecodingProbe(std::function<bool()> probe);
