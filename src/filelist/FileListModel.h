#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The batch to convert: full paths in the order they were added (duplicates allowed),
// shown in one column. Rows are 0-based here; the list's users speak of entries 1..count.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The list shows nothing, not even a header, until its column is added at start-up.
    void addColumn(const QString& header);

    int count() const { return int(m_paths.size()); }
    const QString& text(int row) const { return m_paths.at(row); }
    const QStringList& paths() const { return m_paths; }
    bool contains(const QString& path) const { return m_paths.contains(path); }

    void append(const QString& path);
    void append(const QStringList& paths);
    void setText(int row, const QString& path);
    void removeAt(int row);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_paths;
    QString m_header;
    bool m_hasColumn = false;
};
