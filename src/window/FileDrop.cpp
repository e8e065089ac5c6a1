#include "window/FileDrop.h"

#include "dialogs/ErrorBox.h"
#include "dialogs/SkippedNames.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace {

// True when the data offers a list of local files, the only kind of data the list takes.
bool OffersFileList(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty() &&
           std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// The paths of the offered file list, in the source's order.
QStringList DroppedPaths(const QMimeData* data)
{
    QStringList paths;
    for (const QUrl& url : data->urls())
        paths.append(url.toLocalFile());
    return paths;
}

} // namespace

FileDrop::FileDrop(QAbstractItemView* view, FileListModel& list, Dialogs& dialogs)
    : QObject(view), m_dialogs(dialogs), m_adding(list, ErrorBoxSink(dialogs))
{
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!OffersFileList(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (event->type() == QEvent::Drop) {
            // The source waits for the drop to end; the adding runs once it has.
            QMetaObject::invokeMethod(
                this, [this, paths = DroppedPaths(drop->mimeData())] { dropFiles(paths); },
                Qt::QueuedConnection);
        }
        return true;
    }
    case QEvent::DragLeave:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void FileDrop::dropFiles(const QStringList& paths)
{
    TellSkippedNames(m_dialogs, m_adding.add(paths));
}
