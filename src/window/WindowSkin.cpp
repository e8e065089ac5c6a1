/*
 * Applies the optional skin: a style-sheet file at a fixed place under the program folder is
 * checked through its file attributes and read whole as UTF-8. Only after that read succeeds do
 * the window and its radio buttons, check boxes, group boxes and labels get the palette's button
 * colour as a filled background, and then the sheet is set on the window. A missing or unsuitable
 * file leaves the window as it was; an unreadable one throws before anything changes.
 */
#include "window/WindowSkin.h"

#include "engine/platform/FileTests.h"
#include "engine/platform/RunTimeError.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>
#include <optional>

namespace {

bool isSkinFile(const QString& path)
{
    const std::optional<int> word = FileAttributeWord(path);
    constexpr int excluded =
        FileAttribute::Directory | FileAttribute::Hidden | FileAttribute::System;
    // The file counts only when its attributes can be read, its archive bit is set, and none of
    // directory, hidden or system is; a file without the archive bit is skipped.
    return word && (*word & FileAttribute::Archive) && !(*word & excluded);
}

bool takesSkinBackground(const QWidget* control)
{
    return qobject_cast<const QRadioButton*>(control) || qobject_cast<const QCheckBox*>(control) ||
           qobject_cast<const QGroupBox*>(control) || qobject_cast<const QLabel*>(control);
}

void setBackground(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

} // namespace

void ApplySkin(QWidget& window, const QString& programFolder)
{
    const QString path = programFolder + QStringLiteral("/x/o.cjs");
    if (!isSkinFile(path))
        return;

    // Read first: the surfaces change colour only together with a skin that is applied.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RunTimeError(
            QStringLiteral("The skin \"%1\" cannot be read: %2").arg(path, file.errorString()));
    const QString styleSheet = QString::fromUtf8(file.readAll());

    // The button colour of the current palette, so the surfaces follow the colour scheme.
    const QColor buttonFace = window.palette().color(QPalette::Button);
    setBackground(window, buttonFace);
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (takesSkinBackground(control))
            setBackground(*control, buttonFace);
    }
    window.setStyleSheet(styleSheet);
}
