/*
 * Reads one INI file into a list of lines at construction and edits that list when a key is
 * written or removed. Keys are searched for in the lines at each call and nothing else is
 * interpreted, so comments, order and other sections survive a write. A failed load leaves a
 * message in m_problem and no lines: value then finds nothing, while write and remove throw.
 * Changes are made on a copy, which save commits to disk before it becomes m_lines.
 */
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Keys without a group live in the "[General]" section, or before any section.
const QLatin1String GeneralSection("[General]");

// A write replaces the line at index, or else inserts at sectionEnd; both at -1 means that a
// general section must be created.
struct KeyLine
{
    int index = -1;      // line index of the key, or -1
    int sectionEnd = -1; // index after the last line of the general section, or -1
};

KeyLine findKey(const QStringList& lines, const QString& key)
{
    // sectionEnd follows the last line that is not blank: for "[General]", "a=1", "", "[x]" it is
    // 2, so a new key lands before the blank line.
    KeyLine found;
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
        // The search goes on after a match, so the last of several lines with the key wins. Keys
        // compare with case, unlike the section name.
        if (eq > 0 && line.left(eq).trimmed() == key)
            found.index = i;
    }
    return found;
}

QString unquote(const QString& quoted)
{
    // Starts after the opening quote and ends at the first unescaped one; later text is dropped,
    // and without a closing quote the rest of the line is taken. An unknown escape gives its
    // second character.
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
    // Backslashes go first; later, this step would double the ones that the other escapes bring
    // in.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("\""), QLatin1String("\\\""));
    // A raw line break would split the value over two lines at the next load.
    quoted.replace(QLatin1String("\n"), QLatin1String("\\n"));
    quoted.replace(QLatin1String("\r"), QLatin1String("\\r"));
    quoted.replace(QLatin1String("\t"), QLatin1String("\\t"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The key of the first line of `text` whose value is longer than MaxSettingValueBytes, the
// last line counting even when cut short; empty when there is none (or its key is no text).
QString overlongKey(const QByteArray& text)
{
    // Searches raw bytes, since this runs before decoding and the data may end in the middle of a
    // character.
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line(text.constData() + start, end - start);
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.size() - eq - 1 > MaxSettingValueBytes) {
            const QByteArray key = line.first(qMin<qsizetype>(eq, 200)).trimmed().toByteArray();
            QStringDecoder utf8(QStringConverter::Utf8);
            const QString name = utf8.decode(key);
            return utf8.hasError() || key.contains('\0') ? QString() : name;
        }
        start = end + 1;
    }
    return {};
}

QString tooLong(const QString& key)
{
    return QStringLiteral("%1 的值超過 %2 KiB 的上限").arg(key).arg(MaxSettingValueBytes / 1024);
}

} // namespace

SettingsFile::SettingsFile(QString path, QString what)
    : m_path(std::move(path)), m_what(std::move(what))
{
    // load and refused use m_path and m_what, so both must be set before this call.
    m_problem = load();
    // The check of value lengths fails after m_lines has been filled, so the lines are dropped
    // here.
    if (!m_problem.isEmpty())
        m_lines.clear();
}

QString SettingsFile::refused(const QString& reason) const
{
    // One arg() call for all three, so a "%1" inside the path is not taken for a placeholder.
    return QStringLiteral("%1 %2 無法使用：%3")
        .arg(m_what, QDir::toNativeSeparators(m_path), reason);
}

QString SettingsFile::load()
{
    qint64 size = 0;
#ifdef Q_OS_UNIX
    // The type first, from stat: opening a FIFO to find out would wait for a writer.
    const QByteArray name = QFile::encodeName(m_path);
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0) {
        // Kept at once, since the calls below may change errno.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            return refused(
                QStringLiteral("無法讀取（%1）").arg(QString::fromLocal8Bit(std::strerror(error))));
        // stat follows links, so a dangling one looks absent; lstat sees the link itself.
        if (::lstat(name.constData(), &status) == 0 && S_ISLNK(status.st_mode))
            return refused(QStringLiteral("它是指向不存在檔案的連結"));
        return {};
    }
    if (S_ISDIR(status.st_mode))
        return refused(QStringLiteral("它是資料夾，不是檔案"));
    if (!S_ISREG(status.st_mode))
        return refused(QStringLiteral("它不是一般檔案（例如具名管道或裝置）"));
    size = status.st_size;
#else
    const QFileInfo info(m_path);
    if (!info.exists())
        return info.isSymLink() ? refused(QStringLiteral("它是指向不存在檔案的連結")) : QString();
    if (info.isDir())
        return refused(QStringLiteral("它是資料夾，不是檔案"));
    if (!info.isFile())
        return refused(QStringLiteral("它不是一般檔案（例如具名管道或裝置）"));
    size = info.size();
#endif

    QFile file(m_path);
#ifdef Q_OS_UNIX
    // Non-blocking, should a FIFO have taken the file's place since stat.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return refused(errno == EACCES ? QStringLiteral("沒有讀取權限")
                                       : QStringLiteral("無法讀取（%1）")
                                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // On success the QFile owns the descriptor and closes it; on failure it is closed by hand.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return refused(QStringLiteral("無法讀取（%1）").arg(file.errorString()));
    }
#else
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("無法讀取（%1）").arg(file.errorString()));
#endif
    // One byte more than allowed is asked for, so a file that grew after its size was taken is
    // still noticed.
    const QByteArray data = file.read(MaxSettingsFileBytes + 1);
    if (size > MaxSettingsFileBytes || data.size() > MaxSettingsFileBytes) {
        const QString key = overlongKey(data);
        if (!key.isEmpty())
            return refused(tooLong(key));
        return refused(
            QStringLiteral("檔案大小超過 %1 MiB 的上限").arg(MaxSettingsFileBytes / (1024 * 1024)));
    }

    // The encoding is told by a byte-order mark; without one the data is read as UTF-8. Stateless
    // makes a character cut off at the end an error instead of holding it for a next call.
    const auto encoding = QStringConverter::encodingForData(data);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8),
                           QStringConverter::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError() || text.contains(QChar(0)))
        return refused(QStringLiteral("內容不是文字（設定檔須為 UTF-8 文字檔）"));
    // Left in, the mark would become part of the first line's key or section name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    // A final line break gives an empty last piece. save adds that break itself, so keeping the
    // piece would add a blank line with each write.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    for (const QString& line : std::as_const(m_lines)) {
        const int eq = line.indexOf(QLatin1Char('='));
        // A UTF-16 unit takes at most 3 bytes in UTF-8, so 16384 units (65536 / 4) come to at most
        // 49152 bytes; only longer values are converted and measured.
        if (eq > 0 && line.size() - eq - 1 > MaxSettingValueBytes / 4 &&
            QStringView(line).mid(eq + 1).toUtf8().size() > MaxSettingValueBytes)
            return refused(tooLong(line.left(qMin(eq, 200)).trimmed()));
    }
    return {};
}

std::optional<QString> SettingsFile::value(const QString& key) const
{
    const KeyLine found = findKey(m_lines, key);
    if (found.index < 0)
        return std::nullopt;
    const QString& line = m_lines.at(found.index);
    // Cut at the first "=", so "k=a=b" gives "a=b". Trimming before unquoting keeps the blanks
    // inside quotes.
    QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.startsWith(QLatin1Char('"')))
        value = unquote(value);
    if (value.trimmed().isEmpty())
        return std::nullopt;
    return value;
}

void SettingsFile::write(const QString& key, const QString& value,
                         QFileDevice::Permissions permissions)
{
    if (!m_problem.isEmpty())
        throw SettingsFailure(m_problem);
    // A copy, so m_lines still holds the last saved state when save throws.
    QStringList lines = m_lines;
    const KeyLine found = findKey(lines, key);
    const QString line = key + QLatin1Char('=') + quote(value);
    if (found.index >= 0) {
        lines[found.index] = line;
    } else if (found.sectionEnd >= 0) {
        lines.insert(found.sectionEnd, line);
    } else {
        // The new section goes on top, since a key added at the end could fall into another
        // section. Prepended in reverse, the result is the header, the key, a blank line and the
        // old lines.
        lines.prepend(QString());
        lines.prepend(line);
        lines.prepend(GeneralSection);
        if (lines.last().isEmpty())
            lines.removeLast();
    }
    save(lines, permissions);
}

void SettingsFile::remove(const QString& key, QFileDevice::Permissions permissions)
{
    if (!m_problem.isEmpty())
        throw SettingsFailure(m_problem);
    QStringList lines = m_lines;
    bool removed = false;
    // Every duplicate must go, or an earlier line would take effect once the last is removed.
    for (KeyLine found = findKey(lines, key); found.index >= 0; found = findKey(lines, key)) {
        lines.removeAt(found.index);
        removed = true;
    }
    if (removed)
        save(lines, permissions);
}

void SettingsFile::save(const QStringList& lines, QFileDevice::Permissions permissions)
{
    const QString shown = QDir::toNativeSeparators(m_path);
    // The result is not looked at: without the folder, the open below fails and reports it.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Writes go to a temporary file that commit puts in place of m_path, so a failure before that
    // leaves the old file whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("無法寫入 %1：%2").arg(shown, file.errorString()));
    file.setPermissions(permissions);
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Also fails when the write before it failed, so this one check covers both.
    if (!file.commit())
        throw Failure(QStringLiteral("無法寫入 %1：%2").arg(shown, file.errorString()));
    m_lines = lines;
}
