// stb_image_write, configured for the generic image writer: PNG into memory only.
// StbImage.cpp holds the implementation.
#pragma once

#define STBI_WRITE_NO_STDIO

#include <stb/stb_image_write.h>
