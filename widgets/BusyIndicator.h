#pragma once

#include "BoundedCall.h"

#include <QObject>
#include <QTimer>
#include <functional>

/// Shows the application busy while its main thread waits for a database: a busy cursor
/// over its windows, and every input event (keys, mouse, wheel, touch, shortcuts, closing a
/// window) swallowed, not deferred, so that nothing the user does meanwhile starts anything,
/// during the wait or after it. Painting and timers go on; the keyboard focus stays where it
/// was. Hand it to the data sources and the credential store whose waits it shows; needs a
/// QApplication.
///
/// With a notice (setNotice), a wait that lasts NoticeDelayMs tells it what is waited for
/// (the latest subject of the waits going on), and tells it an empty subject when the last
/// wait ends; a wait that ends sooner tells it nothing.
class BusyIndicator : public QObject, public WaitIndicator
{
public:
    static constexpr int NoticeDelayMs = 500;
    using Notice = std::function<void(const WaitSubject& subject)>;

    BusyIndicator();
    ~BusyIndicator() override;

    void setNotice(Notice notice) { m_notice = std::move(notice); }

    void waitStarted(const WaitSubject& subject) override;
    void waitChanged(const WaitSubject& subject) override;
    void waitEnded() override;
    /// Whether a wait is going on.
    bool busy() const { return m_depth > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_depth = 0;
    Notice m_notice;
    WaitSubject m_subject;
    QTimer m_noticeDelay;
    bool m_noticeShown = false;
};

/// The notice of a wait as the windows show it: "等候<source>回應，最多 <n> 秒" ("等候<source>
/// 回應" when no bound is told; nothing when no source is: the wait has ended).
QString WaitNoticeText(const WaitSubject& subject);
