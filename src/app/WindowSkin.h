#pragma once

#include <QString>

class QWidget;

// The skin file beside the program: a Qt style sheet.
QString SkinFilePath(const QString& programFolder);

// When the skin file is there (a regular, non-hidden file), the window, its frames, option
// buttons, check boxes and labels take the palette's button colour and the style sheet is
// applied to the window. Without it nothing changes. Throws RunTimeError when the file is
// there but cannot be read.
void ApplySkin(QWidget& window, const QString& programFolder);
