#pragma once

#include <QString>
#include <optional>

/// The ERP's connection setting as the editor shows it: the server's host and port in
/// fields of their own, and the rest of the string ("Driver={FreeTDS};Database=A01;
/// UID=sa1;TDS_Version=7.4;Encryption=require") beside them. An "sqlite:" setting has no server; it
/// stands whole in `rest`.
struct ErpSetting
{
    QString host;
    QString port;
    QString rest;
    /// A password that someone wrote into the string by hand ("PWD=" or "Password="):
    /// taken out of `rest`, to go to the credential store.
    std::optional<QString> password;

    /// Splits a setting as ConnectionSettings holds it.
    static ErpSetting split(const QString& setting);
    /// The setting to store: `rest` with the server address put in, in the syntax of the
    /// driver that `rest` names (see setServerAddress); no "Server" key when `host` is
    /// empty. Never carries a password.
    QString join() const;

    /// Whether `rest` names an SQLite file, which has no server address.
    static bool isSqlite(const QString& rest);
};
