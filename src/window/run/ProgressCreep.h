#pragma once

#include <QString>
#include <optional>

// Whole-number conversion as the progress arithmetic uses it: halves go to the even neighbour.
int RoundHalfEven(double value);

// The caption of a wait counted to n: "Please wait.. n".
QString WaitingCaption(int tick);

// How the bar moves while SoX works on one file, one tick every 100 ms. From tick 50 on the
// caption gains "Please wait.. " and a counter; every 150 ticks from then the value creeps up by
// a whole step towards (never beyond) the share of the next file.
class ProgressCreep {
public:
    struct Frame {
        std::optional<QString> caption;
        std::optional<double> value;
    };

    // caption and value are the bar's before the wait; count is the number of files in the run.
    ProgressCreep(const QString& caption, int value, int count);

    // What changes at the given tick (1, 2, ...).
    Frame at(int ticks) const;

    // The caption the bar gets back when the tool has ended: the one it had, empty for idle.
    QString finalCaption() const;

private:
    QString m_caption;
    int m_value = 0;
    int m_count = 1;
};
