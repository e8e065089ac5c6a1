/*
 * Emits changed only when setting either flag flips whether anything is busy, not on every set.
 */
#include "window/list/BusyState.h"

void BusyState::setRunning(bool running)
{
    set(m_running, running);
}

void BusyState::setWalking(bool walking)
{
    set(m_walking, walking);
}

void BusyState::set(bool& flag, bool value)
{
    const bool wasBusy = isBusy();
    flag = value;
    if (isBusy() != wasBusy)
        emit changed(isBusy());
}
