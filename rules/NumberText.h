#pragma once

#include <QString>

// A number as a database holds it, read as the station's whole number: a whole number
// unchanged, a fractional one rounded to the nearest integer with a half going to the even
// neighbour. The same rules whatever driver delivered the value.

/// `text` read as a decimal number ("1200", " -3.500 ", ".5", "1.5e3"; ASCII digits only,
/// blanks around it allowed) and rounded. Throws ConversionFailure ("'<text>' is not a valid
/// integer value") for a text that is no number (empty text, "1,200", full-width digits) or
/// whose rounded value does not fit in 32 bits.
int RoundedNumberText(const QString& text);

/// `value` rounded; throws ConversionFailure with `shown` for a value that is not finite or
/// does not fit in 32 bits.
int RoundedNumber(double value, const QString& shown);
