#pragma once

#include <QString>

// Text helpers. Positions count characters (Unicode code points) from 1, so a Chinese
// character is never split, whatever its encoding in the databases.

/// Removes every character whose code is 32 or less from both ends. Other blanks, such
/// as the ideographic space U+3000, stay.
QString Trim(const QString& text);

/// Up to `count` characters of `text` from character position `position` (1-based).
/// Fewer, or none, when the text ends earlier; a position below 1 counts as 1.
QString Copy(const QString& text, int position, int count);

/// The number of characters (code points) in `text`.
int CharacterCount(const QString& text);
