/*
 * Checks and takes apart the server setting, "host", "host\instance" or either with ",port", using
 * text rules alone and no name lookup. ErpServer::parse splits off the port, normalises the host
 * part and passes it to isServerName, which relies on isServerHost and isInstanceName. The outcome
 * is either a usable address or a problem text with an empty address, never both.
 */
#include "ErpServer.h"

#include "ShownText.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

bool isIpv4(const QString& host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || value > 255 || !part.at(0).isDigit() ||
            (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
    }
    return true;
}

bool isHexGroup(const QString& group)
{
    // \z matches only at the very end, where $ would also accept a trailing line feed.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,4}\\z"));
    return hex.match(group).hasMatch();
}

bool isIpv6(const QString& host)
{
    // Overlapping matches count, so ":::" is two and is refused here.
    if (host.count(QLatin1String("::")) > 1)
        return false;
    const bool compressed = host.contains(QLatin1String("::"));
    const QStringList halves = host.split(QLatin1String("::"));
    int groups = 0;
    for (int h = 0; h < halves.size(); ++h) {
        // "::1" splits into an empty half and "1"; the empty half adds no groups.
        if (halves.at(h).isEmpty())
            continue;
        const QStringList parts = halves.at(h).split(QLatin1Char(':'));
        for (int i = 0; i < parts.size(); ++i) {
            const bool last = h == halves.size() - 1 && i == parts.size() - 1;
            if (last && parts.at(i).contains(QLatin1Char('.'))) {
                if (!isIpv4(parts.at(i)))
                    return false;
                groups += 2;
            } else if (isHexGroup(parts.at(i))) {
                ++groups;
            } else {
                return false;
            }
        }
    }
    // "::" stands for at least one group, so at most 7 may be written beside it; without it there
    // must be exactly 8.
    return compressed ? groups <= 7 : groups == 8;
}

bool isHostName(const QString& host)
{
    // One label has 1 to 63 characters (1 + 61 + 1) and neither starts nor ends with a hyphen.
    static const QRegularExpression label(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\z"));
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    bool numeric = true;
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch())
            return false;
        bool ok = false;
        part.toUInt(&ok);
        numeric = numeric && ok;
    }
    return !numeric; // all digits: an IPv4 address or nothing
}

} // namespace

bool isServerHost(const QString& host)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9.:-]+\\z"));
    if (!allowed.match(host).hasMatch())
        return false;
    return isHostName(host) || isIpv4(host) || (host.contains(QLatin1Char(':')) && isIpv6(host));
}

bool isInstanceName(const QString& name)
{
    // At most 16 characters: the first, then up to 15 more.
    static const QRegularExpression instance(QStringLiteral("^[A-Za-z_#&][A-Za-z0-9_#$]{0,15}\\z"));
    return instance.match(name).hasMatch();
}

ServerInstance splitInstance(const QString& server)
{
    const qsizetype slash = server.indexOf(QLatin1Char('\\'));
    if (slash < 0)
        return {server.trimmed(), QString()};
    return {server.left(slash).trimmed(), server.mid(slash + 1).trimmed()};
}

bool isServerName(const QString& server)
{
    // Splits at the first backslash and trims nothing; a second backslash lands in the instance
    // name and is refused there.
    const qsizetype slash = server.indexOf(QLatin1Char('\\'));
    if (slash < 0)
        return isServerHost(server);
    return isServerHost(server.left(slash)) && isInstanceName(server.mid(slash + 1));
}

ErpServer ErpServer::parse(const QString& value)
{
    ErpServer server;
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    server.address.host = value.left(comma < 0 ? value.size() : comma).trimmed();
    if (comma >= 0)
        server.address.port = value.mid(comma + 1).trimmed();
    // "[::1]" becomes "::1", since isServerHost allows no brackets.
    if (server.address.host.startsWith(QLatin1Char('[')) &&
        server.address.host.endsWith(QLatin1Char(']')))
        server.address.host = server.address.host.mid(1, server.address.host.size() - 2);

    // Without a comma the port stays empty and is accepted; a comma with nothing after it fails
    // the digit test below.
    bool portOk = comma < 0;
    // Looks at the raw value, because trimming has already dropped a tab or line feed at the ends
    // of the parts.
    const bool control = std::any_of(value.cbegin(), value.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.category() == QChar::Other_Control;
    });
    if (!portOk) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}\\z"));
        const int port = server.address.port.toInt();
        // The pattern refuses "+1433", which toInt would take, and the range refuses "0" and
        // "99999".
        portOk = digits.match(server.address.port).hasMatch() && port >= 1 && port <= 65535;
    }
    if (server.address.host.contains(QLatin1Char('\\'))) {
        const ServerInstance named = splitInstance(server.address.host);
        server.address.host = named.host + QLatin1Char('\\') + named.instance;
    }
    if (control || !isServerName(server.address.host) || !portOk) {
        server.problem = QStringLiteral("ErpServer 的值「%1」不是主機名稱、IPv4 或 IPv6 位址"
                                        "（其後可加「\\具名執行個體」與「,連接埠」，"
                                        "連接埠為 1 到 65535）")
                             .arg(ShownExcerpt(value, 80));
        // Cleared so that a caller who overlooks the problem finds no half-valid host or port.
        server.address = {};
    }
    return server;
}
