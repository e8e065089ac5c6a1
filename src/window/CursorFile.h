#pragma once

#include <QCursor>
#include <QString>
#include <optional>

// A pointer from an icon (.ico) or cursor (.cur) file; a cursor file's hot spot is kept,
// an icon's hot spot is its centre. No answer when the file is missing or unreadable.
std::optional<QCursor> LoadCursorFile(const QString& path);
