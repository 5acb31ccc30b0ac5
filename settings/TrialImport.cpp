#include "TrialImport.h"

#include "TrialReport.h"
#include "ui_TrialImport.h"

#include <QApplication>
#include <QLineEdit>

TrialImport::TrialImport(QWidget* parent)
    : QGroupBox(parent), m_ui(std::make_unique<Ui::TrialImport>())
{
    m_ui->setupUi(this);
    // The editor's tab order takes the section as one stop, from its LotNo box on.
    setFocusProxy(m_ui->trialLot);
    connect(m_ui->trialRun, &QPushButton::clicked, this, &TrialImport::run);
    connect(m_ui->trialLot, &QLineEdit::returnPressed, this, &TrialImport::run);
    connect(m_ui->trialQuantity, &QLineEdit::returnPressed, this, &TrialImport::run);
}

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
    const TrialSettings settings = m_settings ? m_settings() : TrialSettings();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TrialOutcome outcome = RunTrial({m_ui->trialLot->text(), m_ui->trialQuantity->text()},
                                          settings, *m_clock, &m_busy);
    QApplication::restoreOverrideCursor();
    m_ui->trialReport->setPlainText(TrialReport(outcome));
}

QString TrialImport::report() const
{
    return m_ui->trialReport->toPlainText();
}
