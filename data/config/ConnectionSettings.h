#pragma once

#include "SettingsFile.h"
#include "WaitBounds.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

/// Where the value of a setting comes from.
enum class SettingSource
{
    User,            ///< the user's labelimport.ini
    Machine,         ///< the machine-wide labelimport.ini
    MachineRegistry, ///< Windows: the machine-wide registry key (see defaultMachineRegistry)
    Default          ///< none of them: the built-in default
};

/// The station's settings, in layers: the user's `labelimport.ini` over the machine-wide one,
/// and on Windows, beneath that file, the values of a machine-wide registry key; what none of
/// them holds is the built-in default. A key in a higher layer wins, key by key.
///
/// The keys, all in the general section (see SettingsFile for how values are written):
///   "ADOQuery1.ConnectionString", "ADOQuery2.ConnectionString", "ADOQuery3.ConnectionString"
///       one per data source: an ODBC connection string, handed to the driver manager as it
///       stands, or "sqlite:" followed by the path of an SQLite database file;
///   "ErpServer"
///       the ERP server's host, optionally with its port after a comma ("erp.plant.lan" or
///       "10.1.2.3,1433"; see ErpServer for what is taken: a value outside that grammar is a
///       problem of its layer, naming the key): put into the ERP string, in that string
///       driver's syntax, when the ERP string names a driver, no data source and no server
///       (see namesServer; the default names none), a port already in the string staying
///       when the value names none. This is how one machine-wide value (the installer's
///       ERPSERVER=) sets the server for every user of a workstation while the rest of the
///       ERP string stays the default;
///   "ErpCertificateAuthority"
///       the certificate authority that the ERP server's certificate must come from:
///       "system" or the path of a PEM file (see CertificateAuthority in ErpIdentity.h; a
///       value outside that grammar is a problem of its layer, naming the key). With it the
///       ERP's driver verifies the server's certificate and host name before the login
///       leaves (see withVerifiedServer); without it the server is not asked to prove who it
///       is. It reaches the ERP data source with its setting (dataSourceSetting);
///   "LoginTimeout", "StatementTimeout"
///       whole seconds, 1 to 3600; a value outside that range, or no number, counts as
///       absent: the layer beneath decides, else the default (15 and 30);
///   "ScannerMode"
///       "true" or "false" (either case; "1" and "0" too): the station's window as a barcode
///       scanner and the keyboard drive it (see TForm1). Another value counts as absent; the
///       default is false. The installer's SCANNERMODE=1 sets it for a machine.
///
/// In every layer an empty value (blanks only) is an absent key: the layer beneath decides.
///
/// The ERP password is never part of a setting: it lives in each user's credential store
/// (see CredentialStore). A machine-wide layer must never hold one.
///
/// Every file is read once, at construction (see SettingsFile: a file that cannot be used
/// is reported, never taken for a missing one, and reading it never blocks). problem() then
/// names the first layer that cannot be used and why; that layer's values are not taken.
class ConnectionSettings
{
public:
    static const QString ErpKey;                     // "ADOQuery1.ConnectionString"
    static const QString PrintQueueKey;              // "ADOQuery2.ConnectionString"
    static const QString ProductMasterKey;           // "ADOQuery3.ConnectionString"
    static const QString ErpServerKey;               // "ErpServer"
    static const QString LoginTimeoutKey;            // "LoginTimeout", in seconds
    static const QString StatementTimeoutKey;        // "StatementTimeout", in seconds
    static const QString ScannerModeKey;             // "ScannerMode"
    static const QString ErpCertificateAuthorityKey; // "ErpCertificateAuthority"
    /// Every key above.
    static const QStringList& keys();
    static constexpr int MaxBoundSeconds = 3600;

    /// The station's settings: the user's file at `userPath` over the machine-wide file at
    /// `machinePath` (none when empty) over the registry key `machineRegistry` (none when
    /// empty; Windows only). The user's file is the one written.
    explicit ConnectionSettings(QString userPath = defaultPath(),
                                QString machinePath = defaultMachinePath(),
                                QString machineRegistry = defaultMachineRegistry());

    /// The machine-wide settings alone, as `labelimport-settings --machine` edits them: the
    /// machine-wide file (the one written) over the registry key.
    static ConnectionSettings machineWide(QString machinePath = defaultMachinePath(),
                                          QString machineRegistry = defaultMachineRegistry());

    /// `$XDG_CONFIG_HOME/labelimport/labelimport.ini` (else `~/.config/...`) on Linux,
    /// `%APPDATA%\labelimport\labelimport.ini` on Windows.
    static QString defaultPath();
    /// Linux: `labelimport/labelimport.ini` in the first folder of `$XDG_CONFIG_DIRS` (default
    /// `/etc/xdg`) where it exists, else in the first folder. Windows:
    /// `%PROGRAMDATA%\labelimport\labelimport.ini`.
    static QString defaultMachinePath();
    /// Windows: "HKEY_LOCAL_MACHINE\Software\labelimport", its values named as the keys
    /// (64-bit view). Elsewhere empty.
    static QString defaultMachineRegistry();

    /// The built-in value of a key: "DSN=Label-Acess", "DSN=MAIN-Acess", and for the ERP a
    /// string for database "A01" and login "sa1" with no server and no password (on Linux
    /// through FreeTDS, with the TDS version named: see DefaultTdsVersion).
    static QString defaultValue(const QString& key);

    /// The value of `key`: from the highest layer that holds it, else the default. For the
    /// ERP, with ErpServer put in when the string names no server.
    QString connectionString(const QString& key) const;
    /// The setting that the data source of `key` is made with: connectionString(key), and for
    /// the ERP with ErpCertificateAuthority joined (withCertificateAuthority) when one is set;
    /// on Linux FREETDSCONF is then pointed at the station's own file (FreeTdsSection.h), on
    /// the calling thread, before its data source connects.
    QString dataSourceSetting(const QString& key) const;
    /// Where connectionString(key) comes from; for ErpServerKey, where the server that was put
    /// into the ERP string comes from (Default when none was put in).
    SettingSource source(const QString& key) const;

    /// How long the data sources wait for a login and for each statement.
    WaitBounds bounds() const;
    /// Whether the window runs in scanner mode ("ScannerMode"), and where that comes from.
    bool scannerMode() const { return m_scannerMode; }
    SettingSource scannerModeSource() const { return m_scannerModeSource; }

    /// Why a layer cannot be used, naming its file and the reason (or the key whose value is
    /// too long); empty when every layer can be used.
    const QString& problem() const { return m_problem; }
    /// Throws SettingsFailure with problem() when there is one.
    void check() const;

    /// Whether the file written (see path()) holds `key`.
    bool contains(const QString& key) const;
    /// The value of `key` in the file written, as written; nothing when absent or empty.
    std::optional<QString> own(const QString& key) const;

    /// Values of the file written, in place of its own: nothing stands for an absent key.
    using OwnValues = QHash<QString, std::optional<QString>>;
    /// These settings as they would be with `values` in the file written (nothing is
    /// written): what the editor tests and tries with what is on screen.
    ConnectionSettings withOwn(const OwnValues& values) const;
    /// These settings without the file written: what its keys fall back to when absent
    /// (the editor's hints).
    ConnectionSettings inherited() const;

    /// Writes `key` into the file written, keeping every other key: the user's file readable
    /// by its owner only, the machine-wide file readable by everyone (where the platform has
    /// such permissions). An empty `value` removes the key instead. Throws SettingsFailure
    /// when that file cannot be used and Failure when it cannot be written.
    void setConnectionString(const QString& key, const QString& value);

    /// The file written: the user's, or the machine-wide one for machineWide().
    const QString& path() const { return m_layers.front().file.path(); }
    /// The machine-wide file beneath the user's, or empty.
    QString machinePath() const;
    bool editsMachine() const { return m_layers.front().source == SettingSource::Machine; }

private:
    struct Layer
    {
        SettingSource source;
        SettingsFile file;
        QHash<QString, QString> registry; // MachineRegistry only
        QString registryKey;              // MachineRegistry only
        OwnValues overrides;              // see withOwn
        std::optional<QString> value(const QString& key) const;
        /// The file (or registry key) as messages name it.
        QString place() const;
    };
    struct Resolved
    {
        QString value;
        SettingSource source = SettingSource::Default;
    };

    struct NoLayers
    {
    };
    explicit ConnectionSettings(NoLayers) {}
    void addFile(SettingSource source, const QString& path);
    void addRegistry(const QString& key);
    void resolve();
    Resolved lookup(const QString& key) const;

    std::vector<Layer> m_layers;
    QHash<QString, Resolved> m_values;
    WaitBounds m_bounds;
    bool m_scannerMode = false;
    SettingSource m_scannerModeSource = SettingSource::Default;
    QString m_problem;
    QString m_registryProblem;
};
