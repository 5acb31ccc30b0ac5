/*
 * Formats each entry as one line and writes it under a mutex, so threads sharing the log cannot
 * mix their lines. An empty path leaves the file null, which turns append into a no-op.
 */
#include "RequestLog.h"

#include <QRegularExpression>
#include <stdexcept>

RequestLog::RequestLog(const QString& path)
{
    if (!path.isEmpty() && !(m_file = std::fopen(path.toLocal8Bit().constData(), "a")))
        throw std::runtime_error("cannot open the request log " + path.toStdString());
}

RequestLog::~RequestLog()
{
    if (m_file)
        std::fclose(m_file);
}

void RequestLog::append(int connection, int request, const QString& mode, const QString& kind,
                        const QString& name, const QString& text)
{
    if (!m_file)
        return;
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]"));
    // Passing the texts in one arg call keeps a "%1" inside the SQL from being taken for a
    // placeholder.
    const QByteArray line = QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                                .arg(connection)
                                .arg(request)
                                .arg(mode, kind, QString(name).replace(breaks, QStringLiteral(" ")),
                                     QString(text).replace(breaks, QStringLiteral(" ")))
                                .toUtf8();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), m_file);
    std::fflush(m_file);
}
