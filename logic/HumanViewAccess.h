#pragma once
// How the game logic creates and reaches human views: a HumanView built with the engine's
// renderer, the current logic and the application's options.

#include "logic/BaseEngineLogic.h"

HumanViewAccess MakeHumanViewAccess();
