#pragma once

#include <QList>
#include <QString>
#include <optional>

/// An ODBC connection string as its ordered "key=value" attributes. Keys compare without
/// regard to case or surrounding blanks. A value in braces ("Driver={FreeTDS}") may hold
/// ";" and "=", and "}}" inside it stands for one "}". Composing writes every attribute
/// back in its order, in braces where it was written in braces or where its value needs
/// them; an attribute written without "=" (a bare data source name) is kept as it was.
class OdbcString
{
public:
    static OdbcString parse(const QString& text);
    QString toString() const;

    bool contains(const QString& key) const;
    /// The value of the first attribute named `key`, without its braces.
    std::optional<QString> value(const QString& key) const;
    /// Replaces the value of the first attribute named `key` (dropping any later ones of
    /// that name), or appends the attribute.
    void set(const QString& key, const QString& value);
    /// Drops every attribute named `key`.
    void remove(const QString& key);

private:
    struct Attribute
    {
        QString key;
        QString value;
        bool hasValue = true;
        bool braced = false;
    };
    int indexOf(const QString& key) const;

    QList<Attribute> m_attributes;
};

/// Where the ERP's database server is: a host name or address, and a TCP port (empty for
/// the driver's default).
struct ServerAddress
{
    QString host;
    QString port;
};

/// How a connection string names its server's port. FreeTDS and psqlODBC take two keys,
/// "Server=<host>;Port=<port>"; Microsoft's SQL Server drivers take "Server=<host>,<port>".
enum class ServerSyntax
{
    PortKey,
    CommaPort
};

/// The syntax of the driver named by the string's "Driver" key: the comma form for a
/// driver whose name contains "SQL Server", the "Port" key for any other. A string with no
/// "Driver" (a data source name) takes the platform's usual driver: the comma form on
/// Windows, the "Port" key elsewhere.
ServerSyntax serverSyntax(const OdbcString& odbc);

/// The server address in either syntax ("Server=h,p" or "Server=h;Port=p").
ServerAddress serverAddress(const OdbcString& odbc);

/// Whether the string names its server: a "Server" that is not empty, or one of FreeTDS's
/// other keys for it, "Servername" (a server of freetds.conf), "Address" or "Addr".
bool namesServer(const OdbcString& odbc);

/// Sets the server address in the syntax of `serverSyntax(odbc)`, replacing the one there.
/// An empty host leaves no address: "Server" stays as an empty key where the string had
/// one, and "Port" goes.
void setServerAddress(OdbcString& odbc, const ServerAddress& address);
