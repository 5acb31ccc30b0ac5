// Two stations import the same new lot at the same moment: the duplicate guard lets exactly
// one of them add the product and queue the lot, and the other ends in the duplicate dialog.
//
// Each station is a process of its own with its own connections: the test program runs
// itself twice with StationArgument, and each child shows a real Form1 and obeys one line of
// JSON at a time on stdin, answering each with one line on stdout:
//   {"backend": {...}}   builds the station on those settings      -> {}
//   {"lookup": "<lot>"}  types the lot, presses the lookup          -> {"shown": [...]}
//   {"import": true}     presses the import                         -> {"shown": [...],
//                                                                       "from": µs, "to": µs}
// For each lot the parent has both stations look it up, then tells both to import at once.
// How often the two imports overlapped in time is reported, never asserted.

#include "CommandRows.h"
#include "StationHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>

namespace {

const char StationArgument[] = "--station";
constexpr int Lots = 50;
// Only a hung station ever waits this long for an answer.
constexpr int AnswerMilliseconds = 120000;

QString lotNumber(int i)
{
    return QStringLiteral("PA7%1A%2")
        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
        .arg(i, 3, 10, QLatin1Char('0'));
}

QString productName(int i)
{
    return QStringLiteral("PP-H%1-RT1").arg(i, 3, 10, QLatin1Char('0'));
}

qint64 nowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QJsonObject toJson(const Backend& backend)
{
    QJsonObject json{{QStringLiteral("name"), backend.name},
                     {QStringLiteral("erp"), backend.erp},
                     {QStringLiteral("queue"), backend.queue},
                     {QStringLiteral("master"), backend.master}};
    if (backend.erpPassword)
        json.insert(QStringLiteral("erpPassword"), *backend.erpPassword);
    return json;
}

Backend fromJson(const QJsonObject& json)
{
    Backend backend{json.value(QStringLiteral("name")).toString(),
                    json.value(QStringLiteral("erp")).toString(),
                    json.value(QStringLiteral("queue")).toString(),
                    json.value(QStringLiteral("master")).toString(), std::nullopt};
    if (json.contains(QStringLiteral("erpPassword")))
        backend.erpPassword = json.value(QStringLiteral("erpPassword")).toString();
    return backend;
}

// The child's side: one station, driven line by line.
int serveAsStation()
{
    std::unique_ptr<Station> station;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QJsonObject order = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        QJsonObject answer;
        if (order.contains(QStringLiteral("backend"))) {
            station = std::make_unique<Station>(
                fromJson(order.value(QStringLiteral("backend")).toObject()));
        } else {
            station->dialogs.shown.clear();
            if (order.contains(QStringLiteral("lookup"))) {
                station->lookup(order.value(QStringLiteral("lookup")).toString());
            } else {
                answer.insert(QStringLiteral("from"), double(nowMicroseconds()));
                station->click("SpeedButton8");
                answer.insert(QStringLiteral("to"), double(nowMicroseconds()));
            }
            answer.insert(QStringLiteral("shown"),
                          QJsonArray::fromStringList(station->dialogs.shown));
        }
        std::cout << QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString()
                  << std::endl;
    }
    return 0;
}

// The parent's side of one child.
class StationProcess
{
public:
    explicit StationProcess(const Backend& backend)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QLatin1String(StationArgument)});
        m_backend = backend;
    }
    /// Sets the station up: its settings, and its ERP password in the user's credential
    /// store, which the two children must not write at the same moment (Wine's credential
    /// manager does not take two writers of one credential at once).
    std::optional<QJsonObject> open()
    {
        send({{QStringLiteral("backend"), toJson(m_backend)}});
        return answer();
    }
    ~StationProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(AnswerMilliseconds))
            m_process.kill();
    }

    void send(const QJsonObject& order)
    {
        m_process.write(QJsonDocument(order).toJson(QJsonDocument::Compact) + '\n');
    }
    void flush() { m_process.waitForBytesWritten(AnswerMilliseconds); }
    /// The next answer; nothing when the station ended or hung instead.
    std::optional<QJsonObject> answer()
    {
        flush();
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(AnswerMilliseconds))
                return std::nullopt;
        }
        const auto json = QJsonDocument::fromJson(m_process.readLine());
        return json.isObject() ? std::optional(json.object()) : std::nullopt;
    }

    /// How the child ended, for a failure's message.
    QString ending() const
    {
        return m_process.state() == QProcess::NotRunning
                   ? QStringLiteral("ended with status %1").arg(m_process.exitCode())
                   : QStringLiteral("still running");
    }

private:
    QProcess m_process;
    Backend m_backend;
};

QStringList shownBy(const QJsonObject& answer)
{
    QStringList shown;
    for (const QJsonValue& message : answer.value(QStringLiteral("shown")).toArray())
        shown << message.toString();
    return shown;
}

} // namespace

class TwoStationsTest : public QObject
{
    Q_OBJECT

private slots:
    void sameLotAtOnce_data();
    void sameLotAtOnce();
};

void TwoStationsTest::sameLotAtOnce_data()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

void TwoStationsTest::sameLotAtOnce()
{
    QFETCH(Backend, backend);
    resetDatabases(backend);
    Rows once; // each product with its lot, once in MAIN and once in 列印
    for (int i = 1; i <= Lots; ++i) {
        addOrder(backend, lotNumber(i), productName(i), 100 + i);
        once << QStringList{productName(i), lotNumber(i)};
    }

    QElapsedTimer took;
    took.start();
    StationProcess stations[2]{StationProcess(backend), StationProcess(backend)};
    for (StationProcess& station : stations)
        QVERIFY2(
            station.open(),
            qPrintable(QStringLiteral("a station did not start: it %1").arg(station.ending())));

    QStringList wrong;
    int overlapping = 0;
    QList<double> startGaps;
    for (int i = 1; i <= Lots; ++i) {
        for (StationProcess& station : stations)
            station.send({{QStringLiteral("lookup"), lotNumber(i)}});
        for (StationProcess& station : stations) {
            const auto looked = station.answer();
            QVERIFY2(looked, "a station stopped answering");
            QCOMPARE(shownBy(*looked), QStringList());
        }

        for (StationProcess& station : stations)
            station.send({{QStringLiteral("import"), true}});
        for (StationProcess& station : stations)
            station.flush();
        QStringList shown;
        double from[2], to[2];
        for (int s = 0; s < 2; ++s) {
            const auto imported = stations[s].answer();
            QVERIFY2(imported, "a station stopped answering");
            shown << shownBy(*imported);
            from[s] = imported->value(QStringLiteral("from")).toDouble();
            to[s] = imported->value(QStringLiteral("to")).toDouble();
        }
        if (std::max(from[0], from[1]) < std::min(to[0], to[1]))
            ++overlapping;
        startGaps << std::abs(from[0] - from[1]) / 1000;
        shown.sort();
        if (shown != QStringList{Duplicate, Success})
            wrong << lotNumber(i) + QStringLiteral(": ") + shown.join(QStringLiteral(" | "));
    }
    std::sort(startGaps.begin(), startGaps.end());
    qInfo("%s: %d lots in %.1f s; both imports under way at once for %d, median gap between "
          "the presses %.2f ms",
          qPrintable(backend.name), Lots, took.elapsed() / 1000.0, overlapping,
          startGaps.at(startGaps.size() / 2));

    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    QCOMPARE(readRows(backend.master, std::nullopt, QStringLiteral("MAIN"),
                      {QStringLiteral("F01"), QStringLiteral("F02")}, QStringLiteral("\"F01\"")),
             once);
    QCOMPARE(readRows(backend.queue, std::nullopt, QStringLiteral("列印"),
                      {QStringLiteral("品名"), QStringLiteral("LotNo")},
                      QStringLiteral("\"品名\"")),
             once);
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], StationArgument) == 0)
        return serveAsStation();
    TwoStationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twostations.moc"
