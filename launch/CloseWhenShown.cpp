/*
 * Closes a window by itself once it has appeared on screen, if the environment asks for it. The
 * watcher checks for exposure at once or waits for it as an event filter, then queues the closing
 * on the event loop.
 */
#include "CloseWhenShown.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

// Watches the window's platform window for its first exposure, then closes the widget
// from the event loop.
class ShownWatcher : public QObject
{
public:
    explicit ShownWatcher(QWidget& window) : QObject(&window), m_window(window) {}

    void closeOnceExposed()
    {
        // Null until the widget has a native window, hence the call after show().
        QWindow* handle = m_window.windowHandle();
        if (!handle)
            return;
        if (handle->isExposed())
            closeLater();
        else
            handle->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // Removed first, so that later expose events cannot queue a second close.
            watched->removeEventFilter(this);
            closeLater();
        }
        return false;
    }

private:
    void closeLater()
    {
        // Queued so the expose event finishes first; with the window as context, the call is
        // dropped if the window is destroyed earlier.
        QMetaObject::invokeMethod(
            &m_window,
            [window = &m_window] {
                const QByteArray line =
                    QStringLiteral("window shown: %1\n").arg(window->windowTitle()).toUtf8();
                std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
                std::fflush(stdout);
                window->close();
            },
            Qt::QueuedConnection);
    }

    QWidget& m_window;
};

} // namespace

void CloseWhenShownForTests(QWidget& window)
{
    if (qEnvironmentVariable(CloseWhenShownVariable) != QLatin1String("1"))
        return;
    (new ShownWatcher(window))->closeOnceExposed();
}
