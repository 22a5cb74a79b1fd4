#pragma once

// The hand-back to the main thread lives with the platform code, where every library can use it.
#include "platform/MainThread.h"
