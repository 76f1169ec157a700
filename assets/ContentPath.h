#pragma once
// File names as content written on Windows holds them: backslashes between the components
// ("textures\wood.jpg", ".\wood.jpg") and letters whose case need not match the file's
// ("IMAGE1.JPG" for "image1.jpg"). Windows opens such a name; on a file system that keeps case
// apart, ResolveContentPath finds the file Windows would open. An exact match always wins; where
// only a match that ignores case exists and several names match (files differing only in case),
// the one first in byte order is taken, so the choice is the same on every run. Case is folded for
// ASCII letters only.

#include <filesystem>
#include <string>

// The stored name with every backslash made a '/' ("textures\wood.jpg" -> "textures/wood.jpg").
std::filesystem::path ContentPathOf(const std::string& storedName);

// The existing regular file the stored name resolves to, exactly as given or through
// ContentPathOf and a case-insensitive walk of its components; empty when there is none.
std::filesystem::path ResolveContentPath(const std::string& storedName);
