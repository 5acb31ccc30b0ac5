#pragma once

#include <QString>

/// `text` from outside the station (a database, a settings file, the command line), made
/// safe to print on a terminal or in a report line: every control character (C0, DEL, C1),
/// line and paragraph separator and bidirectional control is shown escaped ("\n", "\r",
/// "\t", "\\", else "\x1b" or "\u2028"), so that the text can never end a line, move the
/// cursor or colour the terminal. A backslash is doubled only where it would read as such an
/// escape. Everything else, astral characters included, stays as it is.
QString ShownText(const QString& text);

/// ShownText of at most `limit` characters of `text`, with "…" when it was cut.
QString ShownExcerpt(const QString& text, int limit);
