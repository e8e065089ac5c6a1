/*
 * Stands in for the window's dialogs on the console: messages and questions become lines of
 * ConsoleOutput, and every question is answered No.
 */
#include "cli/ConsoleDialogs.h"

#include "cli/ConsoleOutput.h"
#include "dialogs/ErrorBox.h"
#include "engine/platform/ApplicationTitle.h"

namespace {

// The box's title where it says more than the program's name ("Application Error").
QString Titled(const QString& title, const QString& text)
{
    // For example the title "Application Error" with text "x" gives "Application Error: x". An
    // empty title, or one that is just the program's name, adds nothing.
    return title.isEmpty() || title == ApplicationTitle() ? text
                                                          : title + QStringLiteral(": ") + text;
}

} // namespace

void ConsoleDialogs::message(const QString& title, const QString& text, Icon,
                             const QString& details)
{
    m_output.line(Titled(title, ErrorReport::reasonOf(text)));
    // The details are printed only when the text does not already hold them, so they do not appear
    // twice.
    if (!details.isEmpty() && !text.contains(details))
        m_output.line(details);
}

bool ConsoleDialogs::askYesNo(const QString& title, const QString& text)
{
    m_output.line(Titled(title, text) + QStringLiteral("\n(Answered No.)"));
    return false;
}
