#pragma once

#include "engine/choices/ConversionChoices.h"

#include <QString>

// The window's message for a run that cannot start.
QString StartRefusalMessage(StartProblem problem);
