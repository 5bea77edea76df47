#pragma once

// What the ASF reader library publishes (the ASF_* calls); everything else
// in it is hidden.
#define VOSKEL_API extern "C" __attribute__((visibility("default")))
