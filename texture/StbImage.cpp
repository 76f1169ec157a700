// The single stb_image implementation, compiled here rather than linked from
// Debian's prebuilt libstb so that it gets the restricted decoder set and size
// limit of StbImage.h (and the sanitizers and fuzzing instrumentation of our builds).
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif

#define STB_IMAGE_IMPLEMENTATION
#include "texture/StbImage.h"

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
