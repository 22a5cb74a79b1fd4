#pragma once

// The hand-back to the main thread lives in basics, where every library can use it.
#include "basics/MainThread.h"
