// Loaded with LD_PRELOAD into a Qt program whose start-up the benchmark times (the station
// as it is built, or the bare window): when the event loop first goes idle after the first
// paint, it writes the time since LABELIMPORT_STARTUP_T0 (CLOCK_MONOTONIC in nanoseconds,
// taken by the benchmark just before it started the program) in milliseconds, and the
// process's peak resident memory so far (VmHWM) in kB, to the file LABELIMPORT_STARTUP_OUT
// and quits the application. Without those two variables it does nothing.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <ctime>

namespace {

class StartupProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_painted && event->type() == QEvent::Paint) {
            m_painted = true;
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                    this, &StartupProbe::idle, Qt::SingleShotConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void idle()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const qint64 ns = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        const qint64 t0 = qEnvironmentVariable("LABELIMPORT_STARTUP_T0").toLongLong();
        QByteArray peakKb = "0";
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    peakKb = line.mid(6).trimmed().split(' ').value(0);
            }
        }
        QFile out(qEnvironmentVariable("LABELIMPORT_STARTUP_OUT"));
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray::number((ns - t0) / 1e6, 'f', 3) + ' ' + peakKb);
        out.close();
        QCoreApplication::quit();
    }

    bool m_painted = false;
};

void installProbe()
{
    if (qEnvironmentVariableIsEmpty("LABELIMPORT_STARTUP_T0") ||
        qEnvironmentVariableIsEmpty("LABELIMPORT_STARTUP_OUT"))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new StartupProbe(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
