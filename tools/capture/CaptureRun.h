#pragma once

#include "tools/capture/CaptureOptions.h"

// Runs the program's engine from its run directory on a fixed-step clock and writes the
// captured frames. Returns the process exit code: 0 when every image was written, 1 when
// the engine, the world or an image failed (the reason is on stderr).
int RunCapture(const CaptureOptions& options);
