/*
 * Chooses between a normal return and _Exit, flushing stdio first because _Exit need not.
 */
#include "ProcessEnd.h"

#include "ThreadPark.h"

#include <cstdio>
#include <cstdlib>

int EndProcess(int status)
{
    if (ThreadPark::shared().busy() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
