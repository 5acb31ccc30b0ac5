/*
 * Turns the finished result of a connection check into the text shown to the user, without
 * touching a database itself. CheckReport gathers the lines in a fixed order: the data source,
 * warnings about the connection settings, the outcome of the connection, then table, index and
 * Chinese text, and last the verdict. The helpers return blocks that may span several lines but
 * end without a newline, because the final join puts one between blocks.
 */
#include "CheckReport.h"

#include <QStringList>

namespace {

const QString ListSeparator = QStringLiteral("、");

QString quoted(const QString& text)
{
    return QStringLiteral("「%1」").arg(text);
}

// Trimming comes first so that a message's closing newline does not leave a line of bare spaces:
// "a\nb\n" becomes "    a\n    b".
QString indented(const QString& message)
{
    QString text = message.trimmed();
    text.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    return QLatin1String("    ") + text;
}

QString tableLines(const ConnectionCheckResult& result)
{
    const QString table = QStringLiteral("資料表%1").arg(quoted(result.table.table));
    // The missing table is tested before the columns, so a table that was not found is reported as
    // such and not by its columns.
    if (!result.tableFound)
        return QStringLiteral("%1：找不到。\n%2").arg(table, indented(result.tableMessage));
    if (!result.missingColumns.isEmpty())
        return QStringLiteral("%1：缺少欄位 %2。\n%3")
            .arg(table, result.missingColumns.join(ListSeparator), indented(result.tableMessage));
    return QStringLiteral("%1：存在，用到的 %2 個欄位（%3）都在。")
        .arg(table)
        .arg(result.table.columns.size())
        .arg(result.table.columns.join(ListSeparator));
}

// Nothing when the table or a looked-up column is missing: the table's lines say so.
QString indexLines(const ConnectionCheckResult& result)
{
    // The columns named in these lines are those the program looks rows up by, not all the columns
    // it uses.
    const IndexCheck& index = result.index;
    const QString columns = result.table.lookedUpBy.join(ListSeparator);
    switch (index.state) {
    case IndexCheck::State::NotChecked:
        // Empty text tells CheckReport to add no line; appended as it is, it would show as a blank
        // one.
        return {};
    case IndexCheck::State::Indexed:
        return QStringLiteral("索引：查詢用的欄位 %1 有索引%2。").arg(columns, quoted(index.index));
    case IndexCheck::State::NotIndexed:
        // The semicolon is added here, so the statement shown to the administrator is complete and
        // can be copied as it stands.
        return QStringLiteral(
                   "索引：查詢用的欄位 %1 沒有索引，資料一多，每次查詢都要讀遍整個資料表。"
                   "本程式不會變更資料庫，請資料庫管理員建立索引：\n%2")
            .arg(columns, indented(index.createIndex + QLatin1Char(';')));
    case IndexCheck::State::Unknown:
        return QStringLiteral("索引：無法查詢。\n%1").arg(indented(index.message));
    }
    // Reached only for a value outside the enumeration; each named state returns above.
    return {};
}

QString textLines(const ConnectionCheckResult& result)
{
    // This test must stay first, since the last branch dereferences textReturned.
    if (!result.textReturned)
        return QStringLiteral("中文參數：無法測試。\n%1").arg(indented(result.textMessage));
    if (result.textUnchanged())
        return QStringLiteral("中文參數：%1原樣傳回。").arg(quoted(result.textSent));
    // The text came back changed. Both texts are shown along with the length the database counted,
    // which reads 0 when it gave none; the expected length is the number of UTF-16 units sent.
    return QStringLiteral("中文參數：送出%1，傳回%2，資料庫收到 %3 個字（應為 %4 個）。"
                          "請檢查連線的用戶端字元集設定，否則寫入的中文會變成亂碼。")
        .arg(quoted(result.textSent), quoted(*result.textReturned))
        .arg(result.textLength.value_or(0))
        .arg(result.textSent.size());
}

} // namespace

QString CheckReport(const QString& dataSource, const ConnectionCheckResult& result)
{
    QStringList lines{QStringLiteral("資料來源：%1").arg(dataSource)};
    // The warnings are added before the connection's outcome is looked at, so they also appear in
    // the report of a failed connection.
    if (result.clearTextTdsVersion)
        lines << QStringLiteral("警告：TDS_Version=%1 會以明文傳送帳號與密碼。請寫 7.0 以上的版本"
                                "（SQL Server 2012 以後用 7.4，2008 用 7.3，2005 用 7.2，"
                                "2000 用 7.1）。")
                     .arg(*result.clearTextTdsVersion);
    if (result.weakEncryption)
        lines << QStringLiteral("警告：Encryption=%1 時，伺服器一回答不支援加密，登入就不加密送出，"
                                "密碼可被還原。請寫 Encryption=require（或刪去這一項，連線時會自動"
                                "加上）。")
                     .arg(*result.weakEncryption);
    if (result.identityUnverified())
        lines << QStringLiteral("警告：沒有設定 ErpCertificateAuthority，伺服器的身分沒有驗證。"
                                "加密只擋得住旁聽的人：網路路徑上的人可以冒充伺服器，讀到帳號與"
                                "密碼。請見 IT 指南的「The ERP server's identity」一節。");
    if (!result.connected) {
        // Without a connection the report goes from the driver's message straight to the verdict,
        // leaving out the table, index and text blocks.
        lines << QStringLiteral("無法連線：") << indented(result.connectionMessage);
    } else {
        lines << QStringLiteral("驅動程式：%1").arg(result.driver);
        if (result.identityVerified())
            lines << QStringLiteral("伺服器身分：已驗證（憑證來自 ErpCertificateAuthority 的 %1，"
                                    "名稱與伺服器位址相符）。")
                         .arg(result.certificateAuthority);
        // For a named instance, an unset port means that the connection was made but the browser
        // service did not answer the test's own query.
        if (!result.instanceServer.isEmpty())
            lines << (result.instancePort
                          ? QStringLiteral("具名執行個體：%1 在 TCP 連接埠 %2 回應"
                                           "（伺服器的 SQL Server Browser 所告知）。")
                                .arg(result.instanceServer)
                                .arg(*result.instancePort)
                          : QStringLiteral("具名執行個體：%1 已連上，但伺服器的 SQL Server Browser"
                                           "（UDP 連接埠 1434）沒有回答本測試的詢問。")
                                .arg(result.instanceServer));
        lines << tableLines(result);
        if (const QString index = indexLines(result); !index.isEmpty())
            lines << index;
        lines << textLines(result);
    }
    // The verdict comes from passed() alone; the warnings gathered above are not consulted here.
    lines << (result.passed() ? QStringLiteral("結果：通過，未寫入任何資料。")
                              : QStringLiteral("結果：未通過。"));
    return lines.join(QLatin1Char('\n'));
}
