#pragma once

#include <QString>

// Tells the desktop that a run has ended, for a user who is looking at another window.
class RunEndNotifier {
public:
    virtual ~RunEndNotifier() = default;
    virtual void notify(const QString& summary, const QString& body) = 0;
};

// Through the freedesktop notification service on the session bus. Without a session bus nothing
// is tried and nothing is said; the call never waits for an answer.
class DesktopRunEndNotifier : public RunEndNotifier {
public:
    void notify(const QString& summary, const QString& body) override;
};

// Whether a session bus can be reached without starting one: its address is given
// (DBUS_SESSION_BUS_ADDRESS), or the user's bus socket stands in the runtime folder
// (XDG_RUNTIME_DIR).
bool HasSessionBus(const QString& busAddress, const QString& runtimeFolder);

// A run that took longer than this deserves a notice when it ends unseen.
inline constexpr qint64 NoticeAfterMs = 30000;

// Whether a run that took elapsedMs and ended while the window was active or not gets a notice.
inline bool WantsRunEndNotice(qint64 elapsedMs, bool windowActive)
{
    return elapsedMs > NoticeAfterMs && !windowActive;
}
