#pragma once

#include <QVariant>

/// A field value read as a 32-bit whole number: integers unchanged, fractional numbers
/// (as doubles from an SQLite file, as their text from an ODBC driver) rounded to the
/// nearest integer with halves going to the even neighbour (NumberText.h), null as 0.
/// Throws ConversionFailure for a value that is no number or does not fit in 32 bits.
int roundedInteger(const QVariant& value);
