/*
 * Builds the ODBC string for a TDS server on loopback, recreates the ERP table there, and reads
 * that server's request log from the file named in LABELIMPORT_TEST_TDS_LOG. A test notes
 * tdsLogSize() before the action it watches and passes it to tdsRequestsSince() as the start. The
 * offset returned through `end` then starts the next read, so that successive reads neither skip
 * nor repeat a line.
 */
#include "TdsErp.h"

#include "OdbcSql.h"

#include <QFile>
#include <QFileInfo>

QString tdsErpSetting(const QString& port)
{
    return QStringLiteral("Driver={FreeTDS};Server=127.0.0.1;Port=%1;Database=A01;UID=sa1;"
                          "TDS_Version=7.4;Encryption=require")
        .arg(port);
}

void resetTdsErp(const QString& setting, const std::optional<QString>& password,
                 bool lotsIgnoringCase, const QString& productType)
{
    OdbcSql sql(setting, password);
    const QString lotCollation = lotsIgnoringCase ? QStringLiteral("Chinese_Taiwan_Stroke_CI_AS")
                                                  : QStringLiteral("Chinese_Taiwan_Stroke_CS_AS");
    sql.exec(QStringLiteral("DROP TABLE IF EXISTS \"MOCTA\""));
    sql.exec(QStringLiteral("CREATE TABLE \"MOCTA\" (\"TA001\" char(4) NOT NULL, \"TA002\" "
                            "char(11) COLLATE %1 NOT NULL, \"TA006\" %2, \"TA015\" "
                            "numeric(16,3) NULL)")
                 .arg(lotCollation, productType));
}

qint64 tdsLogSize()
{
    return QFileInfo(qEnvironmentVariable("LABELIMPORT_TEST_TDS_LOG")).size();
}

QStringList tdsRequestsSince(qint64 from, const std::function<QString(const TdsRequest&)>& shown,
                             qint64* end)
{
    QFile log(qEnvironmentVariable("LABELIMPORT_TEST_TDS_LOG"));
    // On this path `end` is left as the caller had it.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return {QStringLiteral("no request log")};
    QByteArray read = log.readAll();
    // Without any newline lastIndexOf gives -1, so nothing is kept and `end` equals `from`. With
    // "ab\ncd" read from byte 100, three bytes stay and `end` becomes 103.
    read.truncate(read.lastIndexOf('\n') + 1); // a line written in part waits for the next read
    if (end)
        *end = from + read.size();
    QStringList requests;
    for (const QByteArray& line : read.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // The split also yields an empty piece after the last newline, which is dropped here.
        if (fields.size() < 6)
            continue;
        const QString request =
            shown({QString::fromUtf8(fields.at(2)), QString::fromUtf8(fields.at(3)),
                   QString::fromUtf8(fields.at(4)), QString::fromUtf8(fields.at(5))});
        if (!request.isEmpty())
            requests << request;
    }
    return requests;
}
