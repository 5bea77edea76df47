#pragma once

// What the frame library publishes (the class CFF_VorskApi); everything else
// in it is hidden.
#define VORSK_API __attribute__((visibility("default")))
