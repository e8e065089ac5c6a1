#pragma once

#include "dialogs/Dialogs.h"

#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

// The dialogs of the running program, owned by the main window.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner) : m_owner(owner) {}

    void message(const QString& title, const QString& text, Icon icon,
                 const QString& details) override;
    bool askYesNo(const QString& title, const QString& text) override;
    QString inputText(const QString& title, const QString& prompt,
                      const QString& suggestion) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString pickFolder(const QString& prompt, const QString& start) override;
    void openFolder(const QString& path) override;

private:
    QWidget* m_owner = nullptr;
};

// The box message() shows, ready to be shown. When it is shown it keeps itself, with its
// details opened, within availableHeight pixels (by default the free height of its screen,
// less room for the window frame): text that would not fit is cut at a line end, followed by a
// note, and the whole text moves into the details.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& title,
                                            const QString& text, Dialogs::Icon icon,
                                            const QString& details = {},
                                            std::optional<int> availableHeight = {});
