#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

/// `text` with every full-width digit and Latin letter (U+FF10 to U+FF19, U+FF21 to U+FF3A,
/// U+FF41 to U+FF5A, as a Chinese input method types them) replaced by its ASCII form;
/// everything else, other full-width signs included, stays. One character stays one.
QString HalfWidthLettersAndDigits(const QString& text);

/// Makes what the user types into `edit` (keys, an input method's text, a paste) go in with
/// its full-width digits and Latin letters as ASCII, in the field itself, so that what the
/// user sees is what is read from it. The cursor stays where it was. Text the program sets
/// is left as it is. Owned by the edit.
class HalfWidthInput : public QObject
{
public:
    explicit HalfWidthInput(QLineEdit* edit);
};
