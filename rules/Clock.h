#pragma once

#include <QDate>

/// Where the station reads today's date. The import dates every row it writes with the date
/// it reads at that moment; tests put a FixedClock in its place.
class Clock
{
public:
    virtual ~Clock() = default;
    /// The local clock's calendar date.
    virtual QDate today() const = 0;
};

/// The workstation's local clock.
class SystemClock : public Clock
{
public:
    QDate today() const override;
};

/// A clock that always answers the date it was given.
class FixedClock : public Clock
{
public:
    explicit FixedClock(QDate today) : m_today(today) {}
    QDate today() const override { return m_today; }

private:
    QDate m_today;
};
