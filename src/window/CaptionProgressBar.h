#pragma once

#include <QProgressBar>

// A progress bar that draws a caption and keeps its value as an exact, fractional number,
// which may pass 100; the bar shows it rounded and clamped to 0-100. The caption is also the
// bar's accessible name.
class CaptionProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit CaptionProgressBar(QWidget* parent = nullptr);

    double exactValue() const { return m_exactValue; }
    void setExactValue(double value);

    QString caption() const { return m_caption; }
    // The empty caption is the idle one, "Progress Bar".
    void setCaption(const QString& caption);

    QString text() const override { return m_caption; }

private:
    double m_exactValue = 0;
    QString m_caption;
};
