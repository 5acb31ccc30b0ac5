/*
 * Counts nested waits in m_depth: the first sets the busy cursor, filters the whole application's
 * events and starts the notice timer, and the last to end undoes all three. Waits in between only
 * replace the subject. Starts and ends must pair up, as a missing end leaves input blocked.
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

BusyIndicator::BusyIndicator()
{
    m_noticeDelay.setSingleShot(true);
    m_noticeDelay.setInterval(NoticeDelayMs);
    connect(&m_noticeDelay, &QTimer::timeout, this, [this] {
        if (!m_notice)
            return;
        // From here on waitChanged passes subjects on, and the last waitEnded sends the empty one.
        m_noticeShown = true;
        m_notice(m_subject);
    });
}

BusyIndicator::~BusyIndicator()
{
    // Cleared first, so that ending the waits still open restores cursor and input without calling
    // the notice.
    m_notice = nullptr;
    while (m_depth > 0)
        waitEnded();
}

void BusyIndicator::waitStarted(const WaitSubject& subject)
{
    if (m_depth++ > 0) {
        waitChanged(subject); // a wait within a wait tells what it waits for now
        return;
    }
    m_subject = subject;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    qApp->installEventFilter(this);
    m_noticeDelay.start();
}

void BusyIndicator::waitChanged(const WaitSubject& subject)
{
    // Until the timer fires the subject is only stored, so the first notice tells the latest one.
    m_subject = subject;
    if (m_noticeShown && m_notice)
        m_notice(m_subject);
}

void BusyIndicator::waitEnded()
{
    // An end without a start is ignored. With two waits open, the first end takes the depth from 2
    // to 1 and returns; the second reaches 0 and cleans up.
    if (m_depth == 0 || --m_depth > 0)
        return;
    m_noticeDelay.stop();
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (m_noticeShown) {
        m_noticeShown = false;
        if (m_notice)
            m_notice(WaitSubject());
    }
}

QString WaitNoticeText(const WaitSubject& subject)
{
    if (subject.source.isEmpty())
        return {};
    if (subject.boundSeconds <= 0)
        return QStringLiteral("等候%1回應").arg(subject.source);
    return QStringLiteral("等候%1回應，最多 %2 秒").arg(subject.source).arg(subject.boundSeconds);
}

bool BusyIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (!isInput(event->type()))
        return QObject::eventFilter(watched, event);
    // A refused close keeps the window open; any other input is simply dropped.
    event->ignore();
    return true;
}
