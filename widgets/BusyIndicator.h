#pragma once

#include "BoundedCall.h"

#include <QObject>

/// Shows the application busy while its main thread waits for a database: a busy cursor
/// over its windows, and every input event (keys, mouse, wheel, touch, shortcuts, closing a
/// window) swallowed, not deferred, so that nothing the user does meanwhile starts anything,
/// during the wait or after it. Painting and timers go on; the keyboard focus stays where it
/// was. Hand it to the data sources and the credential store whose waits it shows; needs a
/// QApplication.
class BusyIndicator : public QObject, public WaitIndicator
{
public:
    BusyIndicator();
    ~BusyIndicator() override;

    void waitStarted() override;
    void waitEnded() override;
    /// Whether a wait is going on.
    bool busy() const { return m_depth > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_depth = 0;
};
