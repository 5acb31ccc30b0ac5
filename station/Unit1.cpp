/*
 * Builds the window and runs its commands. The constructor sets up the form and connects each
 * button to runCommand, which calls the command and passes an escaping exception to the failure
 * handler. A lookup reads the lot from Edit5, fills Edit1 and panel 0 and leaves its outcome in
 * m_lookupEnd; an import gives the text of both entries to ImportLotOnce, with a StationImport to
 * supply sessions, memo and dialogs. The import disables SpeedButton8 and the lookup enables it,
 * so a second import needs another lookup first.
 */
#include "Unit1.h"

#include "CharacterLimit.h"
#include "Clock.h"
#include "FontFaces.h"
#include "ImportOnce.h"
#include "Messages.h"
#include "Statements.h"
#include "Text.h"
#include "ui_Unit1.h"

#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

// Q_INIT_RESOURCE declares an external function, so it must be used outside any namespace; hence a
// global static function.
static void initStationResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

// The import as the station runs it: on its three data sources, with Memo1 and the clerk's
// dialogs.
class StationImport : public ImportOnSources
{
public:
    // The base class takes the sources in the order 1, 3, 2, not by number.
    StationImport(DataSources& data, QPlainTextEdit* memo, MessageDialogs& dialogs)
        : ImportOnSources(data.ADOQuery1, data.ADOQuery3, data.ADOQuery2), m_data(data),
          m_memo(memo), m_dialogs(dialogs)
    {
    }

    // A settings file that cannot be used ends the command before its first statement.
    Session& erp() override
    {
        m_data.checkSettings();
        return ImportOnSources::erp();
    }
    void showMemo(const QString& product) override { m_memo->setPlainText(product); }
    void showError(const QString& message) override { m_dialogs.showError(message); }
    void showInformation(const QString& message) override { m_dialogs.showInformation(message); }

private:
    DataSources& m_data;
    QPlainTextEdit* m_memo;
    MessageDialogs& m_dialogs;
};

// The widths of the two status panels, without and with scanner mode.
constexpr int PanelWidths[2][2] = {{300, 100}, {200, 246}};

} // namespace

// m_busy is declared before m_data, so it is already built when its address is passed here and is
// destroyed after m_data; keep that order in the class.
TForm1::TForm1(const ConnectionSettings& settings, const Clock& clock, MessageDialogs& dialogs,
               FailureHandler& failures, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TForm1), m_data(settings, CredentialStore(), &m_busy),
      m_clock(clock), m_dialogs(dialogs), m_failures(failures)
{
    const bool scanner = settings.scannerMode();
    initStationResources();
    ui->setupUi(this);
    ApplyFontFaces(this);

    // Two panels, 300 and 100 pixels wide (in scanner mode 200 and 246, so that panel 1 holds
    // its notices); a narrow window cuts them rather than the window.
    const int* panelWidths = PanelWidths[scanner];
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(ui->StatusBar1);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_statusPanels[i]->setTextFormat(Qt::PlainText);
        // Ignored drops the text's own width from the layout, so a long product name cannot widen
        // the window.
        m_statusPanels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_statusPanels[i]->setMaximumWidth(panelWidths[i]);
        // The width serves as stretch factor as well: 300 and 100 share the space 3 to 1 when it
        // is short.
        ui->StatusBar1->addWidget(m_statusPanels[i], panelWidths[i]);
    }

    // "&x" gives bexit Alt+X; the shifted form presses it as well.
    auto* shiftedExit = new QShortcut(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_X), this);
    connect(shiftedExit, &QShortcut::activated, ui->bexit, &QToolButton::animateClick);

    new CharacterLimit(9, ui->Edit5);
    // textEdited comes from the clerk's edits alone; with textChanged, the clear() in
    // SpeedButton2Click would run this command as well.
    connect(ui->Edit5, &QLineEdit::textEdited, this, [this] { runCommand(&TForm1::Edit5Edited); });
    connect(ui->SpeedButton3, &QToolButton::clicked, this,
            [this] { runCommand(&TForm1::SpeedButton3Click); });
    connect(ui->SpeedButton8, &QToolButton::clicked, this,
            [this] { runCommand(&TForm1::SpeedButton8Click); });
    connect(ui->SpeedButton2, &QToolButton::clicked, this,
            [this] { runCommand(&TForm1::SpeedButton2Click); });
    connect(ui->SpeedButton1, &QToolButton::clicked, this,
            [this] { runCommand(&TForm1::SpeedButton1Click); });
    connect(ui->bexit, &QToolButton::clicked, this, [this] { runCommand(&TForm1::bexitClick); });
    // Must follow the connections above: slots run in the order connected, and afterLookup reads
    // the m_lookupEnd that SpeedButton3Click sets.
    if (scanner)
        setUpScannerMode();

    ui->Edit5->setFocus();
}

// Defined here because deleting the Ui::TForm1 needs its full definition, which the header only
// forward-declares.
TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event)
{
    // Centred at the first show only, so a later show keeps the place the clerk gave the window.
    // With 1920 x 1040 pixels available from (0, 0), a 400 x 300 frame goes to (760, 370).
    if (!m_placed) {
        m_placed = true;
        if (QScreen* where = screen())
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(),
                                     where->availableGeometry())
                     .topLeft());
    }
    QMainWindow::showEvent(event);
}

void TForm1::runCommand(void (TForm1::*command)())
{
    try {
        (this->*command)();
    } catch (...) {
        m_failures.handleCurrentException();
    }
}

void TForm1::setStatusText(const QString& text)
{
    m_statusPanels[0]->setText(text);
}

void TForm1::setNoticeText(const QString& text)
{
    m_statusPanels[1]->setText(text);
}

void TForm1::SpeedButton3Click()
{
    // Assumed until the last line is reached, so that a lookup ended by an exception is not
    // announced as a lot without an order.
    m_lookupEnd = LookupEnd::Failed;
    setNoticeText(QString());
    ui->SpeedButton8->setEnabled(true);
    const QString lot = Trim(ui->Edit5->text());
    m_data.checkSettings();
    const OrderLookup order = LookupOrder(m_data.ADOQuery1, lot);
    // PlannedQuantity gets no lot, just the source LookupOrder has used, so nothing else may run
    // on ADOQuery1 between the two.
    ui->Edit1->setText(QString::number(PlannedQuantity(m_data.ADOQuery1)));
    setStatusText(QStringLiteral("  品名: ") + Trim(order.first.productName));
    m_lookupEnd = order.rowCount > 0 ? LookupEnd::Found : LookupEnd::NotFound;
}

void TForm1::SpeedButton8Click()
{
    setNoticeText(QString());
    // Disabled before the import starts and not enabled again here, so it stays off even when the
    // import fails.
    ui->SpeedButton8->setEnabled(false);
    StationImport station(m_data, ui->Memo1, m_dialogs);
    ImportLotOnce({ui->Edit5->text(), ui->Edit1->text()}, m_clock, station);
}

void TForm1::SpeedButton2Click()
{
    ui->Edit1->clear();
    ui->Edit5->clear();
    setStatusText(QString());
    setNoticeText(QString());
}

void TForm1::Edit5Edited()
{
    // Lets the rest of a scan append: in "A12" the "A" replaces the old lot and clears this flag,
    // then "1" and "2" follow it.
    m_lotUsed = false;
    ui->Edit1->clear();
    setStatusText(QString());
    setNoticeText(QString());
}

void TForm1::SpeedButton1Click()
{
    ui->Memo1->clear();
}

void TForm1::bexitClick()
{
    close();
}
