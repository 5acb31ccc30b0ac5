#pragma once

// Text exactly as the database holds it, or a failure: never a substitute character.

#include "Link.h"

#include <QByteArray>
#include <QString>

/// `size` bytes at `bytes` read as UTF-8. Throws LinkFailure naming `column` when they are
/// not valid UTF-8 (a broken or overlong sequence, an encoded surrogate).
QString strictUtf8(const char* bytes, qsizetype size, const QString& column);

/// Throws LinkFailure when `text` is not valid UTF-16 (a surrogate without its pair), which
/// no database could store as written.
void checkUtf16(const QString& text);
