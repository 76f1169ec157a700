// Message-cracking helpers; the coordinate macros live in <windows.h> here.
#pragma once

#include <windows.h>
