/*
 * Runs a trial import from the values in its boxes and shows the result as text. The button and
 * Enter in either box all lead to run(), which asks the settings callback, calls RunTrial() and
 * passes the report to showReport(). The data sources and the report window outlive a single run
 * and are used again by the next.
 */
#include "TrialImport.h"

#include "CharacterLimit.h"
#include "TrialReport.h"
#include "ui_TrialImport.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TrialImport::TrialImport(QWidget* parent)
    : QGroupBox(parent), m_ui(std::make_unique<Ui::TrialImport>())
{
    m_ui->setupUi(this);
    new CharacterLimit(9, m_ui->trialLot);
    // The editor's tab order takes the section as one stop, from its LotNo box on.
    setFocusProxy(m_ui->trialLot);
    connect(m_ui->trialRun, &QPushButton::clicked, this, &TrialImport::run);
    connect(m_ui->trialLot, &QLineEdit::returnPressed, this, &TrialImport::run);
    connect(m_ui->trialQuantity, &QLineEdit::returnPressed, this, &TrialImport::run);
}

// Defined here because Ui::TrialImport is complete only in this file, and the unique_ptr needs
// that to delete it.
TrialImport::~TrialImport() = default;

void TrialImport::setSettings(std::function<TrialSettings()> onScreen)
{
    m_settings = std::move(onScreen);
}

void TrialImport::setClock(const Clock& clock)
{
    m_clock = &clock;
}

void TrialImport::run()
{
    // Without a callback from setSettings() the trial runs on default-constructed settings.
    const TrialSettings settings = m_settings ? m_settings() : TrialSettings();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TrialOutcome outcome = RunTrial({m_ui->trialLot->text(), m_ui->trialQuantity->text()},
                                          settings, *m_clock, m_sources);
    // Restored before the report opens, so that its window does not start with the busy cursor.
    QApplication::restoreOverrideCursor();
    showReport(m_ui->trialLot->text(), TrialReport(outcome));
}

// The report is as long as the import has steps: it gets a window of its own, so that the
// editor stays as high as its settings need.
void TrialImport::showReport(const QString& lot, const QString& text)
{
    // Built at the first report. Closing the window only hides it, so both pointers stay valid,
    // and as a child of this section it is deleted with it.
    if (!m_reportWindow) {
        m_reportWindow = new QDialog(this);
        m_reportWindow->setObjectName(QStringLiteral("trialReportWindow"));
        m_report = new QPlainTextEdit(m_reportWindow);
        m_report->setObjectName(QStringLiteral("trialReport"));
        m_report->setReadOnly(true);
        m_report->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
        auto* close = new QPushButton(QStringLiteral("關閉"), m_reportWindow);
        // Keeps Enter in the report window from pressing the close button.
        close->setAutoDefault(false);
        connect(close, &QPushButton::clicked, m_reportWindow, &QDialog::close);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(m_reportWindow);
        layout->addWidget(m_report);
        layout->addLayout(buttons);
        m_reportWindow->resize(640, 600);
    }
    m_reportWindow->setWindowTitle(QStringLiteral("試算匯入：%1").arg(lot));
    m_report->setPlainText(text);
    m_reportWindow->show();
    // The window may still be open behind the editor from an earlier trial, where show() alone
    // would not bring it forward.
    m_reportWindow->raise();
    m_reportWindow->activateWindow();
}

QString TrialImport::report() const
{
    return m_report ? m_report->toPlainText() : QString();
}
