#pragma once

#include <QString>

/// Reads a planned quantity typed by the clerk as a 32-bit integer: optional leading
/// spaces, an optional "+" or "-", then either decimal digits or hexadecimal digits after
/// "$", "x" or "0x" (the x in either case), and nothing after the digits.
/// A decimal value must lie in [-2147483648, 2147483647]. A hexadecimal value may use
/// all 32 bits and is read as their two's-complement value ("$FFFFFFFF" is -1).
/// Throws ConversionFailure ("'<text>' is not a valid integer value") for anything else.
int ReadInteger(const QString& text);
