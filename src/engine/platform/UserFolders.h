#pragma once

#include <QString>

// The user's desktop folder followed by the separator. Throws RunTimeError when it is unknown.
QString DesktopFolder();
