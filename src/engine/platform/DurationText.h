#pragma once

#include <QString>

// A file's playing time as the list shows it: "4:05", or "1:02:03" from an hour on.
QString LengthText(qint64 ms);

// A stretch of playing time: "3 h 12 min", "45 min", "1 h", "1 min 35 s" under ten minutes, or
// "40 s" under a minute.
QString PlayingTimeText(qint64 ms);

// A stretch of time to the second at any length: "12 min 30 s", "1 h 2 min 5 s", "1 h", "40 s".
QString TimeToTheSecondText(qint64 ms);

// What is left of a run: "3 min left", "1 h 5 min left", "under 1 min left". Minutes are
// rounded up, so the text never promises an end sooner than expected.
QString TimeLeftText(qint64 ms);
