#include "window/QtDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QUrl>

namespace {

// Message texts use carriage returns as line breaks; show each as a line of its own.
QString displayText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The window system adds a title bar and borders around the box.
constexpr int FrameAllowance = 48;

// A message box that cuts its text, once its width is settled on showing, until it fits the
// given height even with its details opened.
class FittingMessageBox : public QMessageBox {
public:
    FittingMessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner,
                      std::optional<int> availableHeight)
        : QMessageBox(icon, title, text, QMessageBox::Ok, owner), m_fullText(text),
          m_availableHeight(availableHeight)
    {}

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        fit();
    }

private:
    int room() const
    {
        return m_availableHeight.value_or(screen()->availableGeometry().height()) - FrameAllowance;
    }

    // The height with the details opened, which QMessageBox sizes on each change of its text.
    int heightWithDetails() const
    {
        const QTextEdit* detailsEdit = findChild<QTextEdit*>();
        const QWidget* details = detailsEdit ? detailsEdit->parentWidget() : nullptr;
        if (!details || !details->isHidden())
            return height();
        const auto* grid = qobject_cast<const QGridLayout*>(layout());
        return height() + details->sizeHint().height() + (grid ? grid->verticalSpacing() : 0);
    }

    bool fits() const { return heightWithDetails() <= room(); }

    // The first `chars` characters of the text, back to the end of a whole line.
    QString cutText(qsizetype chars) const
    {
        QString kept = m_fullText.left(chars);
        const qsizetype lineEnd = kept.lastIndexOf(QLatin1Char('\n'));
        if (lineEnd > 0)
            kept.truncate(lineEnd);
        return kept.trimmed() + QStringLiteral("\n\n\u2026 the rest is under Show Details.");
    }

    void fit()
    {
        if (fits())
            return;
        if (detailedText().isEmpty())
            setDetailedText(m_fullText);
        // The longest start of the text that fits.
        qsizetype fitting = 0;
        qsizetype tooLong = m_fullText.size();
        while (tooLong - fitting > 1) {
            const qsizetype middle = (fitting + tooLong) / 2;
            setText(cutText(middle));
            (fits() ? fitting : tooLong) = middle;
        }
        setText(cutText(fitting));
    }

    QString m_fullText;
    std::optional<int> m_availableHeight;
};

} // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& title,
                                            const QString& text, Dialogs::Icon icon,
                                            const QString& details,
                                            std::optional<int> availableHeight)
{
    auto box = std::make_unique<FittingMessageBox>(
        icon == Dialogs::Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, title,
        displayText(text), owner, availableHeight);
    box->setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box->setDetailedText(displayText(details));
    return box;
}

void QtDialogs::message(const QString& title, const QString& text, Icon icon,
                        const QString& details)
{
    MakeMessageBox(m_owner, title, text, icon, details)->exec();
}

bool QtDialogs::askYesNo(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, displayText(text),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::inputText(const QString& title, const QString& prompt, const QString& suggestion)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, title, displayText(prompt),
                                                 QLineEdit::Normal, suggestion, &ok);
    return ok ? answer : QString();
}

QStringList QtDialogs::openFiles(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(m_owner, title, QString(), filter);
}

QString QtDialogs::pickFolder(const QString& prompt, const QString& start)
{
    return QFileDialog::getExistingDirectory(m_owner, prompt, start, QFileDialog::ShowDirsOnly);
}

void QtDialogs::openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
