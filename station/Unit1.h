#pragma once

#include "BusyIndicator.h"
#include "DataSources.h"

#include <QMainWindow>
#include <memory>

class Clock;
class ConnectionSettings;
class FailureHandler;
class MessageDialogs;
class QLabel;
class QToolButton;

namespace Ui {
class TForm1;
}

/// The station's one window, `Form1`: the lot-number entry `Edit5` (at most nine characters),
/// the planned quantity `Edit1`, the command buttons, the memo `Memo1` of products newly added
/// to the product master, the status bar `StatusBar1` (panel 0 shows the looked-up product;
/// its panels are the labels "StatusPanel0" and "StatusPanel1", which show database text as
/// plain text, never as markup) and the three data sources. Controls, their look and their
/// tab order come from Unit1.ui; each control's objectName is its name.
///
/// Each button click runs one command to its end. A condition the clerk can put right is
/// reported with the error dialog and ends the command; any other failure (conversion, date,
/// database, credential store) ends it at once and goes to the application-level
/// FailureHandler. What a command wrote before a failure stays written. When a settings file
/// could not be used (ConnectionSettings::problem), the lookup and the import end with that
/// message where they would first reach a database; the window itself opens as usual.
///
/// While a command waits for a database the window keeps painting, shows a busy cursor and
/// swallows the clerk's input, closing included (BusyIndicator).
///
/// In scanner mode (ConnectionSettings::scannerMode) the keyboard and a barcode scanner, which
/// types the lot and presses Enter, drive the window; the mouse works as before:
///   - Enter in Edit5 looks the lot up; Enter in Edit1 imports (when SpeedButton8 is enabled);
///     F2 looks up, F3 imports, F4 clears the lot (SpeedButton2), F5 clears Memo1;
///   - after a lookup that found the order, Edit1 has the focus with its text selected;
///     after any other lookup and after every import, whatever its outcome, Edit5 has it,
///     its text selected;
///   - the first character typed into Edit5 while it holds the lot of the last lookup or
///     import (not edited since), selected or not, replaces its text: the next scan is
///     never dropped (a lot being typed keeps the limit of nine characters);
///   - full-width digits and Latin letters typed into Edit5 and Edit1 go in as ASCII;
///   - status panel 1 says that a lookup found no order, and, once a wait has lasted
///     BusyIndicator::NoticeDelayMs, what the window waits for and its bound; it empties
///     when the answer comes and when the next command starts;
///   - the status panels are 200 and 246 pixels wide, so that panel 1 holds its notices.
/// Without it, Enter and Esc start nothing and panel 1 stays empty.
///
/// The window owns its data sources for its whole life; they take their connection strings
/// from `settings` at construction and contact no database until a command runs. Every row
/// the import writes is dated with the year LotYear gives for the date `clock` reads at that
/// moment. `settings`, `clock`, `dialogs` and `failures` must outlive the window.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    TForm1(const ConnectionSettings& settings, const Clock& clock, MessageDialogs& dialogs,
           FailureHandler& failures, QWidget* parent = nullptr);
    ~TForm1() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The lookup: enables SpeedButton8, shows the order's planned quantity in Edit1 and its
    /// product in status panel 0.
    void SpeedButton3Click();
    /// The import: checks the lot, registers a new product in MAIN, queues the lot in 列印;
    /// its steps are ImportLot's, which the settings editor's trial import runs as well, run
    /// with one hand-off to the data sources' thread (ImportLotOnce).
    void SpeedButton8Click();
    /// Empties Edit1, then Edit5, then status panel 0; SpeedButton8 keeps its state.
    void SpeedButton2Click();
    /// The clerk changed the lot number (typing, pasting, deleting; not the program): empties
    /// Edit1 and status panel 0, which showed the lot looked up before. SpeedButton8 keeps
    /// its state; an import with Edit1 empty takes the order's own quantity.
    void Edit5Edited();
    /// Removes all lines of Memo1.
    void SpeedButton1Click();
    /// Closes the window, which ends the application.
    void bexitClick();

    /// Runs one command; a failure escaping it goes to the application-level handler, so no
    /// exception ever reaches the event loop.
    void runCommand(void (TForm1::*command)());
    void setStatusText(const QString& text);
    void setNoticeText(const QString& text);

    /// Scanner mode (ScannerMode.cpp): the keys, the input filters, the notices.
    void setUpScannerMode();
    /// Clicks `button` when it is enabled, as a key of scanner mode does.
    void press(QToolButton* button);
    /// Where the focus goes after a lookup, and what panel 1 says.
    void afterLookup();
    /// Edit5 takes the focus with its text selected, ready for the next scan.
    void readyForScan();
    /// Whether a key typed into Edit5 is to replace its text.
    bool replacesLot(const QString& typed) const;

    enum class LookupEnd
    {
        Failed,
        Found,
        NotFound
    };

    BusyIndicator m_busy;
    std::unique_ptr<Ui::TForm1> ui;
    QLabel* m_statusPanels[2];
    DataSources m_data;
    const Clock& m_clock;
    MessageDialogs& m_dialogs;
    FailureHandler& m_failures;
    bool m_placed = false;
    LookupEnd m_lookupEnd = LookupEnd::Failed;
    bool m_lotUsed = false; // Edit5 holds the lot of the last command, not edited since
};
