#pragma once

#include <QString>
#include <QStringList>

// Every dialog the program shows goes through this interface: the window owns a Qt
// implementation, tests hand in a scripted one, so nothing ever blocks on a modal dialog.
class Dialogs {
public:
    enum class Icon { None, Warning };

    virtual ~Dialogs() = default;

    // A message box with the OK button. details, when given, are kept behind the box's "Show
    // Details..." button, where they can be selected and copied. The box never grows taller
    // than the screen: text that would not fit is cut, and then the whole text is in the details.
    virtual void message(const QString& title, const QString& text, Icon icon = Icon::None,
                         const QString& details = {}) = 0;

    // A message box with Yes and No; true for Yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;

    // An input box; the empty text when the user cancels.
    virtual QString inputText(const QString& title, const QString& prompt,
                              const QString& suggestion) = 0;

    // The open-file dialog with several files allowed; the chosen full paths, none on cancel.
    virtual QStringList openFiles(const QString& title, const QString& filter) = 0;

    // The folder picker opened at start; the chosen folder, or the empty text on cancel.
    virtual QString pickFolder(const QString& prompt, const QString& start) = 0;

    // Shows the folder in the desktop's file manager.
    virtual void openFolder(const QString& path) = 0;
};
