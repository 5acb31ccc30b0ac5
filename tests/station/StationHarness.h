#pragma once

// A station window for the tests: the real TForm1 over connection settings in an INI file of
// its own, a clock the test chooses and messages recorded instead of shown.

#include "Clock.h"
#include "ConnectionSettings.h"
#include "Messages.h"
#include "TestDatabases.h"
#include "Unit1.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QWidget;

/// Records each message as "error: <text>", "information: <text>" or "failure: <text>".
class RecordingDialogs : public MessageDialogs
{
public:
    void showError(const QString& message) override;
    void showInformation(const QString& message) override;
    void showFailure(const QString& message) override;

    QStringList shown;
};

/// A clock that answers each date of its list in turn, then stays at the last one.
class SteppingClock : public Clock
{
public:
    explicit SteppingClock(QList<QDate> dates) : m_dates(std::move(dates)) {}
    QDate today() const override;

private:
    QList<QDate> m_dates;
    mutable int m_reads = 0;
};

/// Types `text` into `widget`, character by character, as a scanner or an input method sends
/// it: a key event of no known key for each character.
void typeCharacters(QWidget* widget, const QString& text);

/// Settings that no database answers: the ERP on a loopback port where nothing listens, the
/// print queue and the product master on ODBC data sources that do not exist.
Backend unreachableBackend();

/// A shown Form1 with `backend`'s settings (its ERP password in the credential store).
/// `clock` defaults to 1 July 2024, which dates every lot of the tests in 2024.
class Station
{
public:
    explicit Station(const Backend& backend, const Clock* clock = nullptr);
    /// With the wait bounds `bounds` in the settings as well; `useStore` false leaves the
    /// credential store alone, for where there is none.
    Station(const Backend& backend, const WaitBounds& bounds, bool useStore = true);
    /// With `lines` ("Key=value") added to the settings, e.g. "ScannerMode=true".
    Station(const Backend& backend, const QStringList& lines, const WaitBounds& bounds = {});
    /// On settings files that the test wrote: the user's `userIni` over the machine-wide
    /// `machineIni`, no registry; the credential store is left alone.
    Station(const QString& userIni, const QString& machineIni);
    ~Station();

    TForm1& form() { return *m_form; }
    /// The control of that objectName, or the window itself for "Form1".
    QWidget* control(const QString& name) const;
    QLineEdit* edit(const char* name) const;
    QToolButton* button(const char* name) const;
    QPlainTextEdit* memo() const;
    /// The text of status panel 0, and of panel 1.
    QString status() const;
    QString notice() const;

    /// Clicks a button as the clerk does.
    void click(const char* name);
    /// Replaces the text of Edit5 by typing `lot` and clicks SpeedButton3.
    void lookup(const QString& lot);
    /// Replaces the text of an edit box by typing.
    void type(const char* name, const QString& text);

    RecordingDialogs dialogs;

private:
    void open(const Backend& backend, const Clock* clock, const WaitBounds* bounds, bool useStore,
              const QStringList& lines = {});
    void show(const Clock* clock);

    QTemporaryDir m_dir;
    std::unique_ptr<ConnectionSettings> m_settings;
    FixedClock m_defaultClock{QDate(2024, 7, 1)};
    FailureHandler m_failures{dialogs};
    std::unique_ptr<TForm1> m_form;
};
