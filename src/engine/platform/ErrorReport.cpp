/*
 * Builds the error box's text from a description, a location and a line, and can remove the box's
 * closing request. It also turns a caught exception into a description. GuardedRoutine works out
 * its location once, when it is built, and shows every report through Dialogs as a warning.
 */
#include "engine/platform/ErrorReport.h"

#include "engine/platform/RunTimeError.h"

#include <new>

namespace ErrorReport {

QString locationText(const QString& tag, const QString& module, const QString& routine)
{
    // The arguments fill %1 to %4 in order: tag, a fixed build stamp, module and routine. The
    // trailing blank lets "at line" follow directly.
    return QStringLiteral("in %1%2.%3.%4 ").arg(tag, QStringLiteral("2021/08/31"), module, routine);
}

namespace {

// What ends the box's text, after two carriage returns.
QString ScreenshotRequest()
{
    return QStringLiteral("\r\rPlease email screenshot of this message to ") +
           QLatin1String(SupportAddress);
}

} // namespace

QString text(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + ScreenshotRequest();
}

QString withoutScreenshotRequest(const QString& boxText)
{
    // The closing request is removed only when the text ends with it exactly; any other text comes
    // back unchanged.
    return boxText.endsWith(ScreenshotRequest()) ? boxText.chopped(ScreenshotRequest().size())
                                                 : boxText;
}

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RunTimeError& e) {
        return e.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
}

} // namespace ErrorReport

GuardedRoutine::GuardedRoutine(Dialogs& dialogs, const QString& module, const QString& routine,
                               const QString& tag)
    : m_dialogs(dialogs), m_location(ErrorReport::locationText(tag, module, routine))
{}

void GuardedRoutine::report(const std::exception_ptr& error, int line)
{
    report(ErrorReport::describe(error), line);
}

void GuardedRoutine::report(const QString& description, int line)
{
    m_dialogs.message(QString::fromLatin1(ErrorReport::Title),
                      ErrorReport::text(description, m_location, line), Dialogs::Icon::Warning);
}
