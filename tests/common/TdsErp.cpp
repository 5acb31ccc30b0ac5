#include "TdsErp.h"

#include "OdbcSql.h"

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
