// The single stb_image and stb_image_write implementations, compiled here rather than
// linked from Debian's prebuilt libstb so that they get the restricted decoder set and
// size limit of StbImage.h, the memory-only writer of StbImageWrite.h (and the sanitizers
// and fuzzing instrumentation of our builds).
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

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "texture/StbImageWrite.h"

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
