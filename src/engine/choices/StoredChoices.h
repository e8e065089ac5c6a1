#pragma once

#include "engine/choices/ConversionChoices.h"

class SettingsStore;

// The lowest and highest speed a conversion can take, in percent.
inline constexpr int LowestSpeed = 1;
inline constexpr int HighestSpeed = 200;

// The choices the window would start with, read from the store without a window. A value that
// cannot be read, or that the window's controls could not take, gives way to what a new window
// starts with: speed 100, 128 kbps, results saved to the desktop folder, the pitch and the
// sub-folders not kept, no file skipped. Nothing is written to the store.
ConversionChoices StoredChoices(const SettingsStore& settings);
