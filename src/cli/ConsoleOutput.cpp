#include "cli/ConsoleOutput.h"

#include <QIODevice>

namespace {

// Back to the start of the line and erase it.
const QString EraseLine = QStringLiteral("\r\x1b[K");

} // namespace

ConsoleOutput::ConsoleOutput(QIODevice& device, bool terminal)
    : m_device(device), m_terminal(terminal)
{}

void ConsoleOutput::line(const QString& text)
{
    QString lines = text;
    // A carriage return alone would let the rest of the line overwrite its start on a terminal.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!lines.endsWith(QLatin1Char('\n')))
        lines += QLatin1Char('\n');
    write(m_progress.isEmpty() ? lines : EraseLine + lines + m_progress);
}

void ConsoleOutput::progress(const QString& text)
{
    if (!m_terminal)
        return;
    m_progress = text;
    write(EraseLine + text);
}

void ConsoleOutput::endProgress()
{
    if (m_progress.isEmpty())
        return;
    m_progress.clear();
    write(EraseLine);
}

void ConsoleOutput::write(const QString& text)
{
    m_device.write(text.toLocal8Bit());
}

QString ProgressBarText(int done, int total, int width)
{
    const int filled = total > 0 ? int(qint64(done) * width / total) : 0;
    return QLatin1Char('[') + QString(filled, QLatin1Char('=')) +
           QString(width - filled, QLatin1Char(' ')) +
           QStringLiteral("] %1/%2").arg(done).arg(total);
}
