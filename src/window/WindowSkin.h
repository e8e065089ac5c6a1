#pragma once

#include <QString>

class QWidget;

// When the skin file x/o.cjs beside the program is there (a regular, non-hidden file holding a
// Qt style sheet), the window, its frames, option buttons, check boxes and labels take the
// palette's button colour and the style sheet is applied to the window. Without it nothing
// changes. Throws RunTimeError when the file is there but cannot be read.
void ApplySkin(QWidget& window, const QString& programFolder);
