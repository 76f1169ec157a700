// stb_image, configured for the formats the generic image reader accepts.
// StbImage.cpp holds the implementation.
#pragma once

#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
// Nothing larger than the largest texture the graphics API can create.
#define STBI_MAX_DIMENSIONS 16384

#include <stb/stb_image.h>
