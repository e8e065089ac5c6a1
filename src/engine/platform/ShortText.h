#pragma once

#include <QString>

// Texts shortened to fit a box or a tooltip. Every cut is marked with "…", and no cut ever
// splits a character made of two UTF-16 units.

// text with at most maxChars characters: the middle gives way to "…", so that a path keeps its
// root and, above all, its file name.
QString ElideMiddle(const QString& text, qsizetype maxChars);

// text up to its maxLines-th line and at most maxChars characters, followed by "…" when anything
// was left out.
QString CutText(const QString& text, qsizetype maxChars, qsizetype maxLines);

// text with each run of more than maxChars non-blank characters (a path, say) elided in the
// middle; a box can only break such a run at an arbitrary place.
QString ElideLongWords(const QString& text, qsizetype maxChars);
