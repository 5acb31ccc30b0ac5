/*
 * Merges the station's settings from an ordered list of layers, highest first, and keeps the
 * outcome ready for the getters. The constructor or machineWide() pushes the layers, then
 * resolve() walks them and fills the members that the getters answer from: the first problem, the
 * resolved strings, the wait bounds and the scanner switch. Whatever changes a layer afterwards
 * must call resolve() again, or the getters go on giving the old outcome. The front layer is
 * special: it is the one written, and its overrides let withOwn() and inherited() try values
 * without touching a file.
 */
#include "ConnectionSettings.h"

#include "ConnectionString.h"
#include "ErpIdentity.h"
#include "ErpServer.h"
#include "FreeTdsSection.h"
#include "OdbcString.h"

#include <QDir>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

const QString ConnectionSettings::ErpKey = QStringLiteral("ADOQuery1.ConnectionString");
const QString ConnectionSettings::PrintQueueKey = QStringLiteral("ADOQuery2.ConnectionString");
const QString ConnectionSettings::ProductMasterKey = QStringLiteral("ADOQuery3.ConnectionString");
const QString ConnectionSettings::ErpServerKey = QStringLiteral("ErpServer");
const QString ConnectionSettings::ErpCertificateAuthorityKey =
    QStringLiteral("ErpCertificateAuthority");
const QString ConnectionSettings::LoginTimeoutKey = QStringLiteral("LoginTimeout");
const QString ConnectionSettings::StatementTimeoutKey = QStringLiteral("StatementTimeout");
const QString ConnectionSettings::ScannerModeKey = QStringLiteral("ScannerMode");

// The list is built on the first call from the strings above, which are set up while the program
// loads. A first call from another file's static initialiser could copy them before they are
// filled.
const QStringList& ConnectionSettings::keys()
{
    static const QStringList all{ErpKey,
                                 PrintQueueKey,
                                 ProductMasterKey,
                                 ErpServerKey,
                                 ErpCertificateAuthorityKey,
                                 LoginTimeoutKey,
                                 StatementTimeoutKey,
                                 ScannerModeKey};
    return all;
}

namespace {

const QString UserFile = QStringLiteral("使用者設定檔");
const QString MachineFile = QStringLiteral("全機設定檔");

// A bound as a layer holds it: whole seconds within 1 to MaxBoundSeconds, else nothing.
std::optional<int> boundSeconds(const std::optional<QString>& text)
{
    // An absent value becomes an empty text, which toInt() rejects, so it takes the same way out
    // as "15s", "0" or "3601". " 30 " is trimmed and gives 30.
    bool ok = false;
    const int seconds = text.value_or(QString()).trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > ConnectionSettings::MaxBoundSeconds)
        return std::nullopt;
    return seconds;
}

// A switch as a layer holds it: "true" or "false" (either case), "1" or "0", else nothing.
std::optional<bool> switchValue(const std::optional<QString>& text)
{
    // Absent text ends up as nothing, like any other word: "yes" does not count as on, it leaves
    // the decision to the next layer.
    const QString value = text.value_or(QString()).trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// The ERP string with `server` put in, when the string names a driver, no data source and
// no server (see namesServer); else unchanged. A port already in the string stays when
// `server` names none.
QString withErpServer(const QString& setting, const ServerAddress& server)
{
    // Each early exit hands back `setting` itself, not a rebuilt string, because resolve()
    // compares the result with the old text to learn whether a server was put in.
    if (server.host.isEmpty() ||
        ConnectionTarget::parse(setting).kind != ConnectionTarget::Kind::Odbc)
        return setting;
    OdbcString odbc = OdbcString::parse(setting);
    if (!odbc.contains(QStringLiteral("Driver")) || odbc.contains(QStringLiteral("DSN")) ||
        odbc.contains(QStringLiteral("FileDSN")) || namesServer(odbc))
        return setting;
    // The old port is read from the string before the address is replaced. With "erp.plant.lan" it
    // is carried over; with "erp.plant.lan,1433" the port 1433 takes its place.
    setServerAddress(odbc,
                     {server.host, server.port.isEmpty() ? serverAddress(odbc).port : server.port});
    return odbc.toString();
}

QString shownPlace(const QString& what, const QString& where)
{
    return what + QLatin1Char(' ') + QDir::toNativeSeparators(where);
}

} // namespace

// Overrides come first, and an override that holds nothing still ends the search: it hides the
// file's value instead of falling through to it. A blank value is turned into nothing here, once
// for all layers, so callers need no test of their own; other values come back untrimmed.
std::optional<QString> ConnectionSettings::Layer::value(const QString& key) const
{
    std::optional<QString> found;
    if (const auto own = overrides.constFind(key); own != overrides.constEnd())
        found = *own;
    else if (source != SettingSource::MachineRegistry)
        found = file.value(key);
    else if (const auto entry = registry.constFind(key); entry != registry.constEnd())
        found = *entry;
    if (found && found->trimmed().isEmpty())
        return std::nullopt;
    return found;
}

QString ConnectionSettings::Layer::place() const
{
    return source == SettingSource::MachineRegistry
               ? shownPlace(QStringLiteral("全機登錄機碼"), registryKey)
               : shownPlace(file.what(), file.path());
}

// The order of these calls is the order of precedence. The user's file is added unconditionally,
// so the list has a front layer, which path(), own() and setConnectionString() use without
// checking. resolve() must come last, since it sees only the layers already pushed.
ConnectionSettings::ConnectionSettings(QString userPath, QString machinePath,
                                       QString machineRegistry)
{
    addFile(SettingSource::User, userPath);
    if (!machinePath.isEmpty())
        addFile(SettingSource::Machine, machinePath);
    if (!machineRegistry.isEmpty())
        addRegistry(machineRegistry);
    resolve();
}

ConnectionSettings ConnectionSettings::machineWide(QString machinePath, QString machineRegistry)
{
    // The tagged constructor starts without layers, so the machine-wide file becomes the front
    // one. That makes editsMachine() true and directs writes to that file.
    ConnectionSettings settings{NoLayers{}};
    settings.addFile(SettingSource::Machine, machinePath);
    if (!machineRegistry.isEmpty())
        settings.addRegistry(machineRegistry);
    settings.resolve();
    return settings;
}

void ConnectionSettings::addFile(SettingSource source, const QString& path)
{
    m_layers.push_back({source,
                        SettingsFile(path, source == SettingSource::User ? UserFile : MachineFile),
                        {},
                        {},
                        {}});
}

void ConnectionSettings::addRegistry(const QString& key)
{
    // The file part is a placeholder with no path: for this source value() reads the `registry`
    // map and place() shows the key.
    Layer layer{SettingSource::MachineRegistry, SettingsFile(QString(), QString()), {}, key, {}};
#ifdef Q_OS_WIN
    const QSettings registry(key, QSettings::NativeFormat);
    for (const QString& name : keys()) {
        if (!registry.contains(name))
            continue;
        const QString value = registry.value(name).toString();
        if (value.toUtf8().size() > MaxSettingValueBytes && m_registryProblem.isEmpty())
            m_registryProblem =
                QStringLiteral("全機登錄機碼 %1 無法使用：%2 的值超過 %3 KiB 的上限")
                    .arg(key, name)
                    .arg(MaxSettingValueBytes / 1024);
        else
            layer.registry.insert(name, value);
    }
#else
    Q_UNUSED(key);
#endif
    // Outside Windows the layer is still added, with an empty map, so each lookup passes through
    // it to the default.
    m_layers.push_back(std::move(layer));
}

// Works everything out anew from the layers, so it can run again after a change. A problem is
// recorded, not thrown; check() does the throwing.
void ConnectionSettings::resolve()
{
    m_problem.clear();
    m_values.clear();
    for (const Layer& layer : m_layers) {
        // The first problem found stays: once it is set, the remaining layers are skipped, so the
        // message names the highest layer at fault.
        if (m_problem.isEmpty())
            m_problem = layer.source == SettingSource::MachineRegistry ? m_registryProblem
                                                                       : layer.file.problem();
        if (!m_problem.isEmpty())
            continue;
        QString problem;
        // The server and the authority are checked in each layer, not just in the winning one, so
        // a bad value in the machine-wide file is reported even when the user's file overrides it.
        // If both are bad, the server's problem is the one shown.
        if (const std::optional<QString> server = layer.value(ErpServerKey))
            problem = ErpServer::parse(*server).problem;
        if (const std::optional<QString> authority = layer.value(ErpCertificateAuthorityKey);
            authority && problem.isEmpty())
            problem = CertificateAuthority::parse(*authority).problem;
        if (!problem.isEmpty())
            m_problem = QStringLiteral("%1 無法使用：%2").arg(layer.place(), problem);
    }
    for (const QString& key :
         {ErpKey, PrintQueueKey, ProductMasterKey, ErpServerKey, ErpCertificateAuthorityKey})
        m_values.insert(key, lookup(key));

    // Both keys were inserted just above, so neither operator[] adds an entry. An insertion here
    // could rehash the table and leave the first reference dangling.
    Resolved& erp = m_values[ErpKey];
    Resolved& server = m_values[ErpServerKey];
    const ErpServer parsed = ErpServer::parse(server.value);
    const QString filled = withErpServer(erp.value, parsed.address);
    // Only a changed string proves that the server was used. Otherwise its source becomes Default,
    // though its text stays readable: with an ERP string that names its own server, ErpServer has
    // no effect and source() says so.
    if (parsed.problem.isEmpty() && filled != erp.value)
        erp.value = filled;
    else
        server.source = SettingSource::Default;

    // Validity is judged layer by layer, so a bad value does not block a good one beneath it: "0"
    // in the user's file over "20" in the machine's gives 20.
    const auto bound = [this](const QString& key, int fallback) {
        for (const Layer& layer : m_layers) {
            if (const auto seconds = boundSeconds(layer.value(key)))
                return *seconds;
        }
        return fallback;
    };
    const WaitBounds defaults;
    m_bounds = {bound(LoginTimeoutKey, defaults.loginSeconds),
                bound(StatementTimeoutKey, defaults.statementSeconds)};

    // Reset first, because resolve() may run after the key was removed. The break matters for
    // "false" as well: the user's "false" must win over the machine's "true".
    m_scannerMode = false;
    m_scannerModeSource = SettingSource::Default;
    for (const Layer& layer : m_layers) {
        if (const auto on = switchValue(layer.value(ScannerModeKey))) {
            m_scannerMode = *on;
            m_scannerModeSource = layer.source;
            break;
        }
    }
}

ConnectionSettings::Resolved ConnectionSettings::lookup(const QString& key) const
{
    for (const Layer& layer : m_layers) {
        if (const auto value = layer.value(key))
            return {*value, layer.source};
    }
    return {defaultValue(key), SettingSource::Default};
}

// Only the five keys that resolve() stores come from m_values; the others are looked up as raw
// text. A LoginTimeout of "9999" is therefore returned here as written, while bounds() has passed
// over it.
QString ConnectionSettings::connectionString(const QString& key) const
{
    const auto found = m_values.constFind(key);
    return found == m_values.constEnd() ? lookup(key).value : found->value;
}

QString ConnectionSettings::dataSourceSetting(const QString& key) const
{
    if (key != ErpKey)
        return connectionString(key);
    const QString authority =
        CertificateAuthority::parse(connectionString(ErpCertificateAuthorityKey)).value;
    // The authority is joined to the resolved ERP string, after the server has been put in, and
    // only in the returned copy. connectionString() goes on giving the string without it.
    const QString setting = withCertificateAuthority(connectionString(ErpKey), authority);
#ifndef Q_OS_WIN
    // Here, on the thread that makes the data sources, also for an authority written in the
    // ERP's string itself.
    if (!certificateAuthorityOf(setting).isEmpty())
        pointFreeTdsAtStationConf();
#endif
    return setting;
}

SettingSource ConnectionSettings::source(const QString& key) const
{
    const auto found = m_values.constFind(key);
    return found == m_values.constEnd() ? lookup(key).source : found->source;
}

WaitBounds ConnectionSettings::bounds() const
{
    return m_bounds;
}

// Construction succeeds even with an unusable layer, so a caller that must not go on with such
// settings has to call this.
void ConnectionSettings::check() const
{
    if (!m_problem.isEmpty())
        throw SettingsFailure(m_problem);
}

bool ConnectionSettings::contains(const QString& key) const
{
    return own(key).has_value();
}

// Reads the front layer alone, so for the ERP the text comes without the server that resolve()
// puts in. An override set by withOwn() counts as the layer's own value.
std::optional<QString> ConnectionSettings::own(const QString& key) const
{
    return m_layers.front().value(key);
}

ConnectionSettings ConnectionSettings::withOwn(const OwnValues& values) const
{
    // The change is made on a copy, and keys missing from `values` keep what they had. resolve()
    // then repeats the checks, so problem() of the copy judges the tried values.
    ConnectionSettings changed = *this;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        changed.m_layers.front().overrides.insert(it.key(), it.value());
    changed.resolve();
    return changed;
}

ConnectionSettings ConnectionSettings::inherited() const
{
    // An entry holding nothing for every key hides the front file's values but keeps the layer, so
    // path() still works. A problem of the file itself remains, as resolve() asks the file
    // directly.
    OwnValues none;
    for (const QString& key : keys())
        none.insert(key, std::nullopt);
    return withOwn(none);
}

QString ConnectionSettings::machinePath() const
{
    for (const Layer& layer : m_layers) {
        if (layer.source == SettingSource::Machine)
            return layer.file.path();
    }
    return {};
}

void ConnectionSettings::setConnectionString(const QString& key, const QString& value)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Other users' stations read the machine-wide file, so it needs read access for all. The same
    // permissions are passed when a key is removed.
    const QFileDevice::Permissions permissions =
        editsMachine() ? owner | QFileDevice::ReadGroup | QFileDevice::ReadOther : owner;
    Layer& top = m_layers.front();
    if (value.trimmed().isEmpty())
        top.file.remove(key, permissions);
    else
        top.file.write(key, value, permissions);
    // value() asks the overrides before the file, so one left in place would hide what was just
    // written. If the write throws, neither this nor resolve() runs, and the resolved values stay
    // as they were.
    top.overrides.remove(key);
    resolve();
}
