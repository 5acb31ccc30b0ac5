#pragma once

#include <QVariant>

/// A field value read as a 32-bit whole number: integers unchanged, fractional numbers
/// (as doubles or as exact decimal text, whichever the driver delivers) rounded to the
/// nearest integer with halves going to the even neighbour, null as 0.
/// Throws ConversionFailure for a value that is no number or does not fit in 32 bits.
int roundedInteger(const QVariant& value);
