#pragma once

// What the image library publishes (the picture class and the bind-image
// cache, as exports.txt beside lists them); everything else in it is hidden.
#define PELSOME_API __attribute__((visibility("default")))
