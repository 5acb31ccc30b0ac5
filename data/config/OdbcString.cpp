/*
 * Splits a connection string into ordered attributes and writes them back, and on top of that
 * reads and replaces the server address in either port syntax. Reading, replacing and removing
 * find their attribute through indexOf, so the first match is the one that counts. The address
 * functions touch the string only through the class's public methods, and the driver it names
 * decides where a port is written.
 */
#include "OdbcString.h"

#include <QStringList>

namespace {

const QLatin1String ServerKey("Server");
const QLatin1String PortKey("Port");
const QLatin1String DriverKey("Driver");

bool needsBraces(const QString& value)
{
    // Outer blanks count because parse trims a bare value: " a" without braces would come back as
    // "a". "=" needs no braces, since a bare value ends only at ";".
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
           value.contains(QLatin1Char('}')) || value != value.trimmed();
}

} // namespace

// Takes any text without failing. "Driver={a;b};Server=h,1;MyDsn" gives Driver with "a;b"
// (braced), Server with "h,1", and MyDsn without a value.
OdbcString OdbcString::parse(const QString& text)
{
    OdbcString odbc;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        while (end < n && text.at(end) != QLatin1Char('=') && text.at(end) != QLatin1Char(';'))
            ++end;
        Attribute attribute;
        attribute.key = text.mid(i, end - i).trimmed();
        if (end == n || text.at(end) == QLatin1Char(';')) {
            attribute.hasValue = false;
            // An empty piece, as in "A=1;;B=2", is dropped and does not come back in toString.
            if (!attribute.key.isEmpty())
                odbc.m_attributes << attribute;
            i = end + 1;
            continue;
        }
        i = end + 1;
        while (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
        if (i < n && text.at(i) == QLatin1Char('{')) {
            attribute.braced = true;
            // A doubled "}" gives one and a single "}" ends the value: "{a}}b}" reads as "a}b".
            // Without a closing brace the value runs to the end of the text.
            for (++i; i < n; ++i) {
                if (text.at(i) == QLatin1Char('}')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
                        attribute.value += QLatin1Char('}');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                attribute.value += text.at(i);
            }
            // Text between the closing brace and the next ";" does not enter the value.
            while (i < n && text.at(i) != QLatin1Char(';'))
                ++i;
        } else {
            end = text.indexOf(QLatin1Char(';'), i);
            if (end < 0)
                end = n;
            attribute.value = text.mid(i, end - i).trimmed();
            i = end;
        }
        ++i;
        odbc.m_attributes << attribute;
    }
    return odbc;
}

QString OdbcString::toString() const
{
    QStringList parts;
    for (const Attribute& a : m_attributes) {
        if (!a.hasValue) {
            parts << a.key;
        } else if (a.braced || needsBraces(a.value)) {
            QString escaped = a.value;
            // The inverse of the doubling that parse undoes: "a}b" is written as "{a}}b}".
            escaped.replace(QLatin1String("}"), QLatin1String("}}"));
            parts << a.key + QLatin1String("={") + escaped + QLatin1Char('}');
        } else {
            parts << a.key + QLatin1Char('=') + a.value;
        }
    }
    return parts.join(QLatin1Char(';'));
}

int OdbcString::indexOf(const QString& key) const
{
    // Attributes written without "=" are passed over, so a bare word "Server" is not taken for the
    // key.
    for (int i = 0; i < m_attributes.size(); ++i)
        if (m_attributes.at(i).hasValue &&
            m_attributes.at(i).key.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool OdbcString::contains(const QString& key) const
{
    return indexOf(key) >= 0;
}

std::optional<QString> OdbcString::value(const QString& key) const
{
    const int i = indexOf(key);
    if (i < 0)
        return std::nullopt;
    return m_attributes.at(i).value;
}

void OdbcString::set(const QString& key, const QString& value)
{
    const int i = indexOf(key);
    if (i < 0) {
        m_attributes << Attribute{key, value, true, false};
        return;
    }
    // Only the value changes; the key's spelling, its place and its braced flag stay.
    m_attributes[i].value = value;
    // From the end backwards, so a removal moves only entries already looked at, and i stays
    // valid.
    for (int j = static_cast<int>(m_attributes.size()) - 1; j > i; --j)
        if (m_attributes.at(j).hasValue &&
            m_attributes.at(j).key.compare(key, Qt::CaseInsensitive) == 0)
            m_attributes.removeAt(j);
}

void OdbcString::remove(const QString& key)
{
    // Looked up anew after each removal, since later attributes have moved down.
    for (int i = indexOf(key); i >= 0; i = indexOf(key))
        m_attributes.removeAt(i);
}

ServerSyntax serverSyntax(const OdbcString& odbc)
{
    if (const auto driver = odbc.value(DriverKey))
        return driver->contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)
                   ? ServerSyntax::CommaPort
                   : ServerSyntax::PortKey;
#ifdef Q_OS_WIN
    return ServerSyntax::CommaPort;
#else
    return ServerSyntax::PortKey;
#endif
}

ServerAddress serverAddress(const OdbcString& odbc)
{
    ServerAddress address;
    address.host = odbc.value(ServerKey).value_or(QString()).trimmed();
    // "h, 1433" gives "h" and "1433". With a comma present the Port key is not read, even when
    // nothing follows the comma.
    const qsizetype comma = address.host.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        address.port = address.host.mid(comma + 1).trimmed();
        address.host = address.host.left(comma).trimmed();
    } else {
        address.port = odbc.value(PortKey).value_or(QString()).trimmed();
    }
    return address;
}

void setServerAddress(OdbcString& odbc, const ServerAddress& address)
{
    const QString host = address.host.trimmed();
    const QString port = address.port.trimmed();
    // Removed first in either syntax, so an old port cannot stand beside the new address.
    odbc.remove(PortKey);
    if (host.isEmpty()) {
        // set() would append a missing key, so a string without "Server" must not reach it here.
        if (odbc.contains(ServerKey))
            odbc.set(ServerKey, QString());
        return;
    }
    if (serverSyntax(odbc) == ServerSyntax::CommaPort) {
        odbc.set(ServerKey, port.isEmpty() ? host : host + QLatin1Char(',') + port);
        return;
    }
    odbc.set(ServerKey, host);
    if (!port.isEmpty())
        odbc.set(PortKey, port);
}

bool namesServer(const OdbcString& odbc)
{
    for (const char* key : {"Server", "Servername", "Address", "Addr"}) {
        if (!odbc.value(QLatin1String(key)).value_or(QString()).trimmed().isEmpty())
            return true;
    }
    return false;
}
