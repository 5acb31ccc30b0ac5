#pragma once

#include "BusyIndicator.h"
#include "Clock.h"
#include "Trial.h"

#include <QGroupBox>
#include <functional>
#include <memory>

class QDialog;
class QPlainTextEdit;

namespace Ui {
class TrialImport;
}

/// The settings editor's "試算匯入" section: a LotNo box (at most nine characters, as the
/// station's), a quantity box (empty: the order's own quantity) and "試算" (or Enter in
/// either box), which runs a trial import (RunTrial) with the settings the editor has on
/// screen, saved or not, and today's date, and shows its report (TrialReport) in a window of
/// its own beside the editor, "試算匯入：<lot>", reused by the next trial. It writes nothing.
/// Its read-only data sources (TrialSources) are kept for the section's lifetime, so that
/// connections given up count across trials.
/// While the trial waits for a database, the editor paints, shows a busy cursor and
/// swallows input (BusyIndicator).
class TrialImport : public QGroupBox
{
    Q_OBJECT

public:
    explicit TrialImport(QWidget* parent = nullptr);
    ~TrialImport() override;

    /// Where each trial takes its settings: asked at every "試算".
    void setSettings(std::function<TrialSettings()> onScreen);
    /// The clock the trial reads; the workstation's by default. Must outlive the section.
    void setClock(const Clock& clock);

    /// Runs the trial and shows its report.
    void run();
    /// The report shown, or empty text before the first trial.
    QString report() const;

private:
    void showReport(const QString& lot, const QString& text);

    BusyIndicator m_busy;
    std::unique_ptr<Ui::TrialImport> m_ui;
    std::function<TrialSettings()> m_settings;
    TrialSources m_sources{&m_busy};
    QDialog* m_reportWindow = nullptr;
    QPlainTextEdit* m_report = nullptr;
    SystemClock m_systemClock;
    const Clock* m_clock = &m_systemClock;
};
