/*
 * Reads and rewrites single keys of an INI file as plain lines, so that values containing ";" and
 * "=" come back whole and other lines keep their content. Every read goes through storedValue(),
 * where readLines() splits the file, findKey() locates the key and unquote() undoes what quote()
 * wrote. Nothing is cached, so a change on disk shows at the next call. setConnectionString() uses
 * the same search to replace a line or find the place for a new one.
 */
#include "ConnectionSettings.h"

#include "Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

const QString ConnectionSettings::ErpKey = QStringLiteral("ADOQuery1.ConnectionString");
const QString ConnectionSettings::PrintQueueKey = QStringLiteral("ADOQuery2.ConnectionString");
const QString ConnectionSettings::ProductMasterKey = QStringLiteral("ADOQuery3.ConnectionString");
const QString ConnectionSettings::LoginTimeoutKey = QStringLiteral("LoginTimeout");
const QString ConnectionSettings::StatementTimeoutKey = QStringLiteral("StatementTimeout");

namespace {

// Keys without a group live in the "[General]" section, or before any section.
const QLatin1String GeneralSection("[General]");

struct KeyLine
{
    int index = -1;      // line index of the key, or -1
    int sectionEnd = -1; // index after the last line of the general section, or -1
};

QStringList readLines(const QString& path)
{
    QFile file(path);
    // To the reading functions a file that cannot be opened looks like one without keys, which
    // leads to the defaults.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final newline yields an empty last element: "a\nb\n" splits into "a", "b" and "". Dropping
    // it keeps the file from growing, since saving adds the newline again.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The last of several equal keys wins. Section names are compared without case, keys with it. For
// the lines "[General]", "A=1", "" and "[Other]", sectionEnd is 2, so a new key goes right after
// "A=1" and before the blank line.
KeyLine findKey(const QStringList& lines, const QString& key)
{
    KeyLine found;
    // Lines before the first header count as general.
    bool inGeneral = true;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGeneral = line.compare(GeneralSection, Qt::CaseInsensitive) == 0;
            if (inGeneral)
                found.sectionEnd = i + 1;
            continue;
        }
        if (!inGeneral || line.isEmpty())
            continue;
        found.sectionEnd = i + 1;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == key)
            found.index = i;
    }
    return found;
}

// Expects the opening quote at index 0 and stops at the first unescaped quote, ignoring what
// follows. A backslash that ends the text is kept as it is.
QString unquote(const QString& quoted)
{
    QString value;
    for (int i = 1; i < quoted.size(); ++i) {
        const QChar c = quoted.at(i);
        if (c == QLatin1Char('"'))
            break;
        if (c == QLatin1Char('\\') && i + 1 < quoted.size()) {
            const QChar e = quoted.at(++i);
            if (e == QLatin1Char('n'))
                value += QLatin1Char('\n');
            else if (e == QLatin1Char('t'))
                value += QLatin1Char('\t');
            else if (e == QLatin1Char('r'))
                value += QLatin1Char('\r');
            else
                value += e;
            continue;
        }
        value += c;
    }
    return value;
}

QString quote(const QString& value)
{
    QString quoted = value;
    // Backslashes go first. Done later, this would double the backslashes that the other
    // replacements add, and a newline would be read back as a backslash and an "n".
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("\""), QLatin1String("\\\""));
    quoted.replace(QLatin1String("\n"), QLatin1String("\\n"));
    quoted.replace(QLatin1String("\r"), QLatin1String("\\r"));
    quoted.replace(QLatin1String("\t"), QLatin1String("\\t"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::optional<QString> storedValue(const QString& path, const QString& key)
{
    const QStringList lines = readLines(path);
    const KeyLine found = findKey(lines, key);
    if (found.index < 0)
        return std::nullopt;
    const QString line = lines.at(found.index);
    // Cuts at the first "=" only, because values contain more of them: "K=DSN=X;UID=u" gives
    // "DSN=X;UID=u".
    const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.startsWith(QLatin1Char('"')))
        return unquote(value);
    return value;
}

} // namespace

ConnectionSettings::ConnectionSettings(QString iniPath) : m_path(std::move(iniPath)) {}

QString ConnectionSettings::defaultPath()
{
    // The QSettings object serves only to work out the platform's path; no value is read through
    // it.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("labelimport"),
                     QStringLiteral("labelimport"))
        .fileName();
}

QString ConnectionSettings::defaultValue(const QString& key)
{
    if (key == PrintQueueKey)
        return QStringLiteral("DSN=Label-Acess");
    if (key == ProductMasterKey)
        return QStringLiteral("DSN=MAIN-Acess");
    if (key == ErpKey) {
#ifdef Q_OS_WIN
        return QStringLiteral("Driver={SQL Server};Server=;Database=A01;UID=sa1");
#else
        return QStringLiteral("Driver={FreeTDS};Server=;Database=A01;UID=sa1;TDS_Version=7.4;"
                              "Encryption=require");
#endif
    }
    return {};
}

QString ConnectionSettings::connectionString(const QString& key) const
{
    // The default replaces a missing key, not an empty one: "K=" gives an empty string.
    return storedValue(m_path, key).value_or(defaultValue(key));
}

WaitBounds ConnectionSettings::bounds() const
{
    const WaitBounds defaults;
    const auto seconds = [this](const QString& key, int fallback) {
        bool ok = false;
        // toInt() rejects empty text, "abc" and "2.5", and the check below rejects 0 and negative
        // numbers. A quoted "20" works, since storedValue() removes the quotes.
        const int value = storedValue(m_path, key).value_or(QString()).trimmed().toInt(&ok);
        return ok && value > 0 ? value : fallback;
    };
    return {seconds(LoginTimeoutKey, defaults.loginSeconds),
            seconds(StatementTimeoutKey, defaults.statementSeconds)};
}

bool ConnectionSettings::contains(const QString& key) const
{
    return storedValue(m_path, key).has_value();
}

void ConnectionSettings::setConnectionString(const QString& key, const QString& value)
{
    QStringList lines = readLines(m_path);
    const KeyLine found = findKey(lines, key);
    const QString line = key + QLatin1Char('=') + quote(value);
    if (found.index >= 0) {
        lines[found.index] = line;
    } else if (found.sectionEnd >= 0) {
        lines.insert(found.sectionEnd, line);
    } else {
        // Prepended in reverse, so the file starts with the header, the key and a blank line
        // before the old content. In an empty file that blank line would come last and is removed.
        lines.prepend(QString());
        lines.prepend(line);
        lines.prepend(GeneralSection);
        if (lines.last().isEmpty())
            lines.removeLast();
    }

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one only in commit(), so a failed
    // save leaves the previous settings in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
    // Set before the content is written, so that it is not first stored under wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Also reports an earlier failed write(), whose result is therefore not checked above.
    if (!file.commit())
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
}
