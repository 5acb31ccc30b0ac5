/*
 * Supplies the real date; each call reads the system clock afresh.
 */
#include "Clock.h"

QDate SystemClock::today() const
{
    return QDate::currentDate();
}
