#pragma once

#include <QString>

// The process-wide title of every message box and input box that has none of its own.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The title derived from a product name: cut at the last blank at least once, and again while
// longer than 40 characters. A name without blanks is kept, cut to 40 characters.
QString ApplicationTitleFor(const QString& productName);
