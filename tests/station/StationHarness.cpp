/*
 * Opens a real Form1 window for a test and drives it with key and mouse events. A constructor
 * writes the settings file unless the test brought its own, loads it and shows the form; the test
 * then finds controls by object name, acts on them and reads back the status texts and the
 * recorded messages. Because messages are recorded instead of shown, a click returns without
 * waiting for anyone to close a box.
 */
#include "StationHarness.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

void RecordingDialogs::showError(const QString& message)
{
    shown << QStringLiteral("error: ") + message;
}

void RecordingDialogs::showInformation(const QString& message)
{
    shown << QStringLiteral("information: ") + message;
}

void RecordingDialogs::showFailure(const QString& message)
{
    shown << QStringLiteral("failure: ") + message;
}

void typeCharacters(QWidget* widget, const QString& text)
{
    // Goes by code points, not UTF-16 units: a character outside the basic plane, stored as a
    // surrogate pair, is sent as one key event whose text holds both units.
    for (const char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                            Qt::NoModifier);
}

QDate SteppingClock::today() const
{
    // The list must hold at least one date. With two dates, successive reads use index 0, 1, 1 and
    // so on.
    const int index = std::min(m_reads++, int(m_dates.size()) - 1);
    return m_dates.at(index);
}

Backend unreachableBackend()
{
    return Backend{QStringLiteral("unreachable"), unreachableErpSetting(),
                   QStringLiteral("DSN=NoSuchQueue"), QStringLiteral("DSN=NoSuchMaster"),
                   std::nullopt};
}

Station::Station(const Backend& backend, const Clock* clock)
{
    open(backend, clock, nullptr, true);
}

Station::Station(const Backend& backend, const WaitBounds& bounds, bool useStore)
{
    open(backend, nullptr, &bounds, useStore);
}

Station::Station(const Backend& backend, const QStringList& lines, const WaitBounds& bounds)
{
    open(backend, nullptr, &bounds, true, lines);
}

void Station::open(const Backend& backend, const Clock* clock, const WaitBounds* bounds,
                   bool useStore, const QStringList& lines)
{
    const QString ini = m_dir.filePath(QStringLiteral("labelimport.ini"));
    writeSettings(backend, ini);
    // These lines are appended once writeSettings has made the file, so they belong to whichever
    // section ends it, and they must be in place before ConnectionSettings is built on it.
    if (bounds || !lines.isEmpty()) {
        QFile file(ini);
        if (!file.open(QIODevice::Append))
            qFatal("cannot write %s", qPrintable(ini));
        if (bounds)
            file.write(QStringLiteral("%1=%2\n%3=%4\n")
                           .arg(ConnectionSettings::LoginTimeoutKey)
                           .arg(bounds->loginSeconds)
                           .arg(ConnectionSettings::StatementTimeoutKey)
                           .arg(bounds->statementSeconds)
                           .toUtf8());
        for (const QString& line : lines)
            file.write((line + u'\n').toUtf8());
    }
    if (useStore)
        storeErpPassword(backend);
    m_settings = std::make_unique<ConnectionSettings>(ini, QString(), QString());
    show(clock);
}

Station::Station(const QString& userIni, const QString& machineIni)
{
    m_settings = std::make_unique<ConnectionSettings>(userIni, machineIni, QString());
    show(nullptr);
}

void Station::show(const Clock* clock)
{
    m_form =
        std::make_unique<TForm1>(*m_settings, clock ? *clock : m_defaultClock, dialogs, m_failures);
    m_form->show();
    m_form->activateWindow();
    if (!QTest::qWaitForWindowActive(m_form.get()))
        qWarning("Form1 did not become active");
}

// Members are destroyed in reverse order of declaration: the form goes first, while the settings,
// clock, failure handler and dialogs it was built on still exist, and the temporary directory with
// the INI file goes after them.
Station::~Station() = default;

QWidget* Station::control(const QString& name) const
{
    // findChild searches descendants only, so the window has to be answered for separately.
    if (name == QLatin1String("Form1"))
        return m_form.get();
    return m_form->findChild<QWidget*>(name);
}

QLineEdit* Station::edit(const char* name) const
{
    return m_form->findChild<QLineEdit*>(QLatin1String(name));
}

QToolButton* Station::button(const char* name) const
{
    return m_form->findChild<QToolButton*>(QLatin1String(name));
}

QPlainTextEdit* Station::memo() const
{
    return m_form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
}

QString Station::status() const
{
    return m_form->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text();
}

QString Station::notice() const
{
    return m_form->findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text();
}

void Station::click(const char* name)
{
    QTest::mouseClick(button(name), Qt::LeftButton);
}

void Station::type(const char* name, const QString& text)
{
    QLineEdit* box = edit(name);
    box->setFocus();
    box->selectAll();
    // Delete is a step of its own because an empty `text` types nothing, and the selected old
    // contents would otherwise stay.
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

void Station::lookup(const QString& lot)
{
    type("Edit5", lot);
    click("SpeedButton3");
}
