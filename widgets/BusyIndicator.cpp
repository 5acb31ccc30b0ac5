/*
 * Blocks user input application-wide while at least one wait is open. Waits may nest: a depth
 * counter lets the first start set the cursor and the event filter and the matching last end
 * remove them, so each start needs its own end.
 */
#include "BusyIndicator.h"

#include <QApplication>
#include <QEvent>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

BusyIndicator::BusyIndicator() = default;

BusyIndicator::~BusyIndicator()
{
    // Waits still open are unwound, so the override cursor does not outlive the indicator.
    while (m_depth > 0)
        waitEnded();
}

void BusyIndicator::waitStarted()
{
    if (m_depth++ > 0)
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    qApp->installEventFilter(this);
}

void BusyIndicator::waitEnded()
{
    // An end without a start is ignored. After two starts, the first end only lowers the depth to
    // 1.
    if (m_depth == 0 || --m_depth > 0)
        return;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool BusyIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (!isInput(event->type()))
        return QObject::eventFilter(watched, event);
    // A refused close keeps the window open; any other input is simply dropped.
    event->ignore();
    // True stops the event before it reaches its receiver.
    return true;
}
