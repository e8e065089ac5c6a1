#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What an entry is, examined without following a link: its device and inode.
struct EntryIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const EntryIdentity&) const = default;
};

// An open folder. Files are made, examined and renamed in it by name, relative to the folder
// itself, whatever happens meanwhile to the path that led to it (the folder renamed, a link put
// in its place).
class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder name in the folder open as at (AT_FDCWD: the working folder); with
    // followLink false a link as name is refused. Closed, with errno set, when it cannot.
    static FolderHandle open(int at, const QByteArray& name, bool followLink);

    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }

    // The folder itself; none when it cannot be examined.
    std::optional<EntryIdentity> identity() const;

    // The entry name in the folder; none when there is none.
    std::optional<EntryIdentity> entry(const QByteArray& name) const;

    // A path that leads to the folder through this open handle, never through the path it was
    // opened by: "/proc/PID/fd/N", which the tools this process starts resolve as it does. Empty
    // when the system does not show the handle there.
    QString handlePath() const;

private:
    explicit FolderHandle(int descriptor) : m_descriptor(descriptor) {}
    void close();

    int m_descriptor = -1;
};
