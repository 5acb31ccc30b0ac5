#include "Clock.h"

#include <QDate>

int SystemClock::currentYear() const
{
    return QDate::currentDate().year();
}
