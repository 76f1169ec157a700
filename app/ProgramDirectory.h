#pragma once

#include <windows.h>

// Makes the folder that holds `module`'s executable the working directory, so that every
// relative path a program of the run directory reads (options, worlds, shaders, data) is
// relative to that folder. Leaves the working directory as it is when the path is unknown.
void ChangeToProgramDirectory(HMODULE module);
