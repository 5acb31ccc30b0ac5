#include "FreeTdsSection.h"

#include "DatabaseFailure.h"
#include "ErpServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <mutex>

namespace {

// FreeTDS reads a line of freetds.conf into 256 bytes, its end included.
constexpr int MaxLineBytes = 250;

std::mutex& fileMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The sections written by this process, by name, and the removal of the file at its end.
struct Written
{
    QMap<QString, QString> sections;
    QString path;
    ~Written()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

Written& written()
{
    static Written state;
    return state;
}

QString folder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!QDir::isAbsolutePath(base)) {
        base = qEnvironmentVariable("XDG_CACHE_HOME");
        if (!QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.cache");
    }
    return QDir::cleanPath(base) + QStringLiteral("/labelimport");
}

QString line(const QString& option, const QString& value)
{
    return QStringLiteral("\t%1 = %2\n").arg(option, value);
}

} // namespace

QString FreeTdsSection::name() const
{
    const QByteArray digest = QCryptographicHash::hash(
        QStringList{host, port, instance, caFile}.join(u'\n').toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("labelimport-") + QString::fromLatin1(digest.toHex().left(16));
}

QString FreeTdsSection::text() const
{
    QString text = QLatin1Char('[') + name() + QLatin1String("]\n") + line("host", host);
    if (!port.isEmpty())
        text += line(QStringLiteral("port"), port);
    if (!instance.isEmpty())
        text += line(QStringLiteral("instance"), instance);
    return text + line(QStringLiteral("ca file"), caFile) +
           line(QStringLiteral("check certificate hostname"), QStringLiteral("yes")) +
           line(QStringLiteral("encryption"), QStringLiteral("require"));
}

QString FreeTdsSection::problem() const
{
    static const QRegularExpression portPattern(QStringLiteral("^[0-9]{1,5}\\z"));
    static const QRegularExpression instancePattern(QStringLiteral("^[A-Za-z0-9_$-]{1,16}\\z"));
    if (!isServerHost(host))
        return QStringLiteral("伺服器「%1」不是主機名稱、IPv4 或 IPv6 位址").arg(host.left(80));
    if (!port.isEmpty() && !portPattern.match(port).hasMatch())
        return QStringLiteral("連接埠「%1」不是數字").arg(port.left(80));
    if (!instance.isEmpty() && !instancePattern.match(instance).hasMatch())
        return QStringLiteral("執行個體名稱「%1」無法寫入 freetds.conf").arg(instance.left(80));
    if (!fitsFreeTdsConf(caFile) || line("ca file", caFile).toUtf8().size() > MaxLineBytes)
        return QStringLiteral("憑證授權檔的路徑「%1」無法寫入 freetds.conf（不可含「;」、「#」、"
                              "控制字元、連續或首尾的空白，且不可超過約 230 個位元組）")
            .arg(caFile.left(80));
    return {};
}

bool fitsFreeTdsConf(const QString& value)
{
    static const QRegularExpression unfit(
        QStringLiteral("[;#\\x00-\\x1f\\x7f]|\\s\\s|^\\s|\\s\\z"));
    return value.size() <= 200 && !unfit.match(value).hasMatch();
}

QString stationFreeTdsConf()
{
    return folder() + QStringLiteral("/freetds-%1.conf").arg(QCoreApplication::applicationPid());
}

QString useFreeTdsSection(const FreeTdsSection& section)
{
    if (const QString problem = section.problem(); !problem.isEmpty())
        throw DatabaseFailure(problem);
    const std::lock_guard<std::mutex> lock(fileMutex());
    Written& state = written();
    const QString name = section.name();
    const QString path = stationFreeTdsConf();
    if (!state.sections.contains(name) || !QFile::exists(path)) {
        state.sections.insert(name, section.text());
        const QString dir = folder();
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QSaveFile file(path);
        const bool written =
            QDir().mkpath(dir) && QFile::setPermissions(dir, owner | QFileDevice::ExeOwner) &&
            file.open(QIODevice::WriteOnly) && file.setPermissions(owner) &&
            file.write(QStringList(state.sections.values()).join(u'\n').toUtf8()) >= 0 &&
            file.commit() && QFile::setPermissions(path, owner);
        if (!written) {
            state.sections.remove(name);
            throw DatabaseFailure(
                QStringLiteral("無法寫入驗證伺服器身分用的 freetds.conf：%1（%2）")
                    .arg(QDir::toNativeSeparators(path), file.errorString()));
        }
        state.path = path;
    }
    pointFreeTdsAtStationConf();
    return name;
}

void pointFreeTdsAtStationConf()
{
    const QString path = stationFreeTdsConf();
    if (qEnvironmentVariable("FREETDSCONF") != path)
        qputenv("FREETDSCONF", QFile::encodeName(path));
}
