/*
 * Checks text on its way out of and into the database, throwing LinkFailure where Qt would
 * otherwise put in a replacement character.
 */
#include "TextCheck.h"

#include <QStringDecoder>

QString strictUtf8(const char* bytes, qsizetype size, const QString& column)
{
    // Stateless, so that a sequence cut off at the end of the bytes counts as an error instead of
    // waiting for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes, size));
    if (decoder.hasError())
        throw LinkFailure(QStringLiteral("資料庫中「%1」欄的文字不是有效的 UTF-8，"
                                         "無法照資料庫所存的樣子讀出")
                              .arg(column),
                          false, false);
    return text;
}

void checkUtf16(const QString& text)
{
    if (!text.isValidUtf16())
        throw LinkFailure(QStringLiteral("要寫入的文字含有不成對的 UTF-16 代理字元，"
                                         "無法照原樣寫入資料庫"),
                          false, false);
}
