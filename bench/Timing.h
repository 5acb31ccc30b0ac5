#pragma once

// Interleaved timing of two sides: one operation on each side in turn, the side that goes
// first alternating from pair to pair, so that both meet the same load of a shared machine;
// the medians of the single operations' times.

#include "Sides.h"

#include <chrono>
#include <functional>
#include <vector>

/// The median of `values` (0 for none).
double median(std::vector<double> values);

/// What an operation does on a side: Side::lookup or Side::import with the order it is given.
using Operation = std::function<void(Side&, int order)>;

/// Medians in milliseconds.
struct Comparison
{
    double labelimport = 0, raw = 0;
    int operations = 0; // per side
};

/// `operations` operations on each side, interleaved. `nextOrder` gives the order of each
/// operation in turn. With a `gap`, each operation comes that long after the one before, so
/// that every thread of both sides has fallen asleep when it starts, as between a clerk's.
Comparison compare(Side& labelimport, Side& raw, const Operation& operation,
                   const std::function<int()>& nextOrder, int operations,
                   std::chrono::microseconds gap = std::chrono::microseconds(0));
