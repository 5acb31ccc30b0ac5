#pragma once

/// Where the station reads the current calendar year. The import dates every row it
/// writes with the year it reads at that moment; tests put a FixedClock in its place.
class Clock
{
public:
    virtual ~Clock() = default;
    /// The local clock's calendar year, four digits.
    virtual int currentYear() const = 0;
};

/// The workstation's local clock.
class SystemClock : public Clock
{
public:
    int currentYear() const override;
};

/// A clock that always answers the year it was given.
class FixedClock : public Clock
{
public:
    explicit FixedClock(int year) : m_year(year) {}
    int currentYear() const override { return m_year; }

private:
    int m_year;
};
