// The media control interface subset the engine uses: command strings sent with
// mciSendStringW, played over SDL2_mixer by platform_mci.
//
// Commands understood (the device is named by its file path, relative to the
// working directory; quote paths that contain spaces):
//   open PATH [type TYPE]      load the file; playback position at the start
//   play PATH                  play from the current position; nothing if already playing
//   pause PATH | stop PATH     pause, keeping the position
//   resume PATH                continue after pause
//   seek PATH to start|end     stop and move to the start or the end
//   status PATH mode|position|length   "playing"/"paused"/"stopped", or milliseconds
//   close PATH                 stop and free the device
// "wait" and "notify" are accepted and ignored. Every failure returns a nonzero
// MCIERR_* code and leaves every device as it was.
#pragma once

#include <windows.h>

typedef DWORD MCIERROR;

#define MCIERR_BASE 256
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_KEYWORD (MCIERR_BASE + 3)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUT_OF_MEMORY (MCIERR_BASE + 8)
#define MCIERR_DEVICE_OPEN (MCIERR_BASE + 9)
#define MCIERR_CANNOT_LOAD_DRIVER (MCIERR_BASE + 10)
#define MCIERR_MISSING_COMMAND_STRING (MCIERR_BASE + 11)
#define MCIERR_PARAM_OVERFLOW (MCIERR_BASE + 12)
#define MCIERR_MISSING_PARAMETER (MCIERR_BASE + 17)
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)
#define MCIERR_FILE_NOT_FOUND (MCIERR_BASE + 19)
#define MCIERR_DEVICE_NOT_READY (MCIERR_BASE + 20)
#define MCIERR_INTERNAL (MCIERR_BASE + 21)
#define MCIERR_OUTOFRANGE (MCIERR_BASE + 26)
#define MCIERR_BAD_CONSTANT (MCIERR_BASE + 34)
#define MCIERR_MISSING_DEVICE_NAME (MCIERR_BASE + 36)
#define MCIERR_NO_CLOSING_QUOTE (MCIERR_BASE + 38)
#define MCIERR_INVALID_FILE (MCIERR_BASE + 40)

#ifdef __cplusplus
extern "C" {
#endif

MCIERROR WINAPI mciSendStringW(LPCWSTR command, LPWSTR returnString, UINT returnLength, HWND callback);
BOOL WINAPI mciGetErrorStringW(MCIERROR error, LPWSTR text, UINT textLength);

#ifdef __cplusplus
}
#endif
