/*
 * Builds the text of the "Application Error" box for an unexpected failure and shows it through
 * Dialogs. A constexpr table gives each reporting place its tag, module and routine. locationText
 * indexes that table by the enum's value, and text joins the description, the location, the line
 * and a closing request. reasonOf takes that join apart again for a console. ShowErrorBox and
 * ErrorBoxSink hand a failure's text to the dialogs' warning message box.
 */
#include "dialogs/ErrorBox.h"

#include <cstddef>
#include <iterator>

namespace ErrorReport {

namespace {

// One row of the location table; its three texts point at string literals, so the rows need no
// storage of their own.
struct PlaceLocation {
    ReportingPlace place;
    const char* tag;
    const char* module;
    const char* routine;
};

// Where each place says it failed.
constexpr PlaceLocation Locations[] = {
    {ReportingPlace::StartUp, ProjectTag, "Form1", "Form_Load"},
    {ReportingPlace::AddFiles, ProjectTag, "Form1", "PushButton1_Click"},
    {ReportingPlace::StartConverting, ProjectTag, "Form1", "PushButton2_Click"},
    {ReportingPlace::AddFolderTree, ProjectTag, "Form1", "PushButton3_Click"},
    {ReportingPlace::clear, ProjectTag, "Form1", "PushButton4_Click"},
    {ReportingPlace::LoadSamples, ProjectTag, "Form1", "PushButton5_Click"},
    {ReportingPlace::ChooseOutputFolder, ProjectTag, "Form1", "PushButton7_Click"},
    {ReportingPlace::FolderWalk, WalkTag, "AddFolder", "GetSubDirectories2016"},
    {ReportingPlace::BitrateProbe, ProjectTag, "GetBitrate", "GetBitrateOfMP3"},
};

// One row per place, in the enum's order, so that a place is its row's index.
constexpr bool EveryPlaceInOrder()
{
    // Each row's place must equal its index, so locationText can read a row by the enum's value
    // without searching.
    for (std::size_t i = 0; i < std::size(Locations); ++i)
        if (Locations[i].place != ReportingPlace(i))
            return false;
    // The row count must equal BitrateProbe's value plus one, so a row added or dropped without a
    // matching change to the enum fails the build.
    return std::size(Locations) == std::size_t(ReportingPlace::BitrateProbe) + 1;
}
static_assert(EveryPlaceInOrder());

// What ends the box's text, after two carriage returns.
QString ScreenshotRequest()
{
    return QStringLiteral("\r\rPlease email screenshot of this message to ") +
           QLatin1String(SupportAddress);
}

} // namespace

QString locationText(ReportingPlace place)
{
    // There is no bounds check here: the static_assert above is what keeps every place inside the
    // table.
    const PlaceLocation& row = Locations[std::size_t(place)];
    return QStringLiteral("in %1%2.%3.%4 ")
        .arg(QLatin1String(row.tag), QStringLiteral("2021/08/31"), QLatin1String(row.module),
             QLatin1String(row.routine));
}

QString text(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + ScreenshotRequest();
}

QString text(const UnexpectedFailure& failure)
{
    return text(failure.description, locationText(failure.place), failure.line);
}

QString reasonOf(const QString& boxText)
{
    // Text that does not end with the request was not made by text(), and it is returned
    // unchanged.
    if (!boxText.endsWith(ScreenshotRequest()))
        return boxText;
    // The location is the last line before the request; the reason may span several lines.
    const QString withLocation = boxText.chopped(ScreenshotRequest().size());
    const qsizetype locationStart = withLocation.lastIndexOf(QStringLiteral("\r\n"));
    return locationStart < 0 ? withLocation : withLocation.left(locationStart);
}

} // namespace ErrorReport

void ShowErrorBox(Dialogs& dialogs, const UnexpectedFailure& failure)
{
    dialogs.message(QString::fromLatin1(ErrorReport::Title), ErrorReport::text(failure),
                    Dialogs::Icon::Warning);
}

FailureSink ErrorBoxSink(Dialogs& dialogs)
{
    // The lambda holds dialogs by reference, so the sink must not outlive it.
    return [&dialogs](const UnexpectedFailure& failure) { ShowErrorBox(dialogs, failure); };
}
