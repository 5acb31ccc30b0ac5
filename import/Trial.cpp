/*
 * Runs the import's own steps against read-only sources and gathers what they would show and write
 * into a TrialOutcome. RunTrial fixes the date, builds a TrialContext over the sources and calls
 * ImportLot, whose dialogs and writes come back through the context's overrides. Failures become
 * the outcome's end and message, and collect then adds the statement log, the recorded rows and
 * the quantity. TrialSources keeps its sources between trials, so each call to source hands a kept
 * one the password and log of the current trial.
 */
#include "Trial.h"

#include "Clock.h"
#include "ConnectionSettings.h"
#include "DatabaseFailure.h"
#include "Statements.h"

namespace {

// The import's surroundings in a trial: read-only data sources whose statements are timed,
// and recorders for the writes, Memo1 and the dialogs. The pairs run on the caller's thread,
// outside any transaction.
class TrialContext : public ImportContext
{
public:
    // Only the ERP is given a password source; the other two get an empty one and so have no
    // reader.
    TrialContext(const TrialSettings& settings, TrialSources& sources, TrialOutcome& outcome)
        : m_log(std::make_shared<TrialStatements>()),
          m_erp(sources.source(StationSources::Erp(), settings.erp, settings.bounds,
                               settings.erpPassword, m_log)),
          m_queue(sources.source(StationSources::PrintQueue(), settings.printQueue, settings.bounds,
                                 {}, m_log)),
          m_master(sources.source(StationSources::ProductMaster(), settings.productMaster,
                                  settings.bounds, {}, m_log)),
          m_written(std::make_shared<RecordingSession>()), m_outcome(outcome)
    {
    }

    Session& erp() override { return m_erp; }
    // The read-back is dropped: it serves a commit whose answer was lost, and a trial commits
    // nothing.
    bool onProductMaster(SessionStep pair, SessionStep) override { return pair(m_master); }
    bool onPrintQueue(SessionStep pair, SessionStep) override { return pair(m_queue); }
    ImportWrites writes() const override
    {
        // The lambdas share ownership of the recorder rather than capturing this, since
        // ImportWrites must own what it uses. They ignore the Session passed in, so the rows go to
        // the recorder and not to the read-only source.
        const std::shared_ptr<RecordingSession> written = m_written;
        return {[written](Session&, const QString& product, const QString& lot, const QString& made,
                          const QString& expires, const QString& kind, const QString& sixth) {
                    AddProduct(*written, product, lot, made, expires, kind, sixth);
                },
                [written](Session&, const QString& product, const QString& lot, const QString& made,
                          const QString& expires, const QString& labels) {
                    QueueLabels(*written, product, lot, made, expires, labels);
                }};
    }
    void showMemo(const QString& product) override { m_outcome.memo = product; }
    void showError(const QString& message) override
    {
        // ImportLot returns normally after an error dialog, so the end has to be set here; no
        // catch block in RunTrial will see it.
        m_outcome.end = TrialOutcome::End::ErrorDialog;
        m_outcome.message = message;
    }
    void showInformation(const QString& message) override
    {
        m_outcome.end = TrialOutcome::End::Success;
        m_outcome.message = message;
    }

    // What the import read and wrote, for the outcome.
    void collect()
    {
        m_outcome.statements = *m_log;
        m_outcome.writes = m_written->rows();
        // The same test as ImportLot's: without exactly one order there is no quantity to read. It
        // relies on the lookup's result still being open on the ERP session.
        if (m_erp.rowCount() != 1)
            return;
        try {
            // ImportLot does not hand out its quantity, so it is worked out again. A negative one
            // is kept too, as the sign is not checked here. The catch is needed because RunTrial
            // calls collect outside its own try block.
            m_outcome.quantity = ImportQuantity(m_outcome.request.quantityText, m_erp);
        } catch (const Failure& failure) {
            m_outcome.quantityFailure = FailureMessageText(failure.message());
        }
    }

private:
    // Declared ahead of the sources because members are initialised in this order and each source
    // is handed the log.
    std::shared_ptr<TrialStatements> m_log;
    TrialSource& m_erp;
    TrialSource& m_queue;
    TrialSource& m_master;
    std::shared_ptr<RecordingSession> m_written;
    TrialOutcome& m_outcome;
};

} // namespace

TrialSettings TrialSettings::from(const ConnectionSettings& settings, PasswordSource erpPassword)
{
    // The values follow the field order of TrialSettings; a field added or moved there must be
    // matched here.
    return {settings.dataSourceSetting(ConnectionSettings::ErpKey),
            settings.dataSourceSetting(ConnectionSettings::PrintQueueKey),
            settings.dataSourceSetting(ConnectionSettings::ProductMasterKey),
            std::move(erpPassword),
            settings.bounds(),
            settings.problem()};
}

// A kept source reads the password of the trial that runs it.
struct TrialSources::Kept
{
    // A cell shared with the source's reader, so that its content can be exchanged while the
    // source stays.
    std::shared_ptr<PasswordSource> password = std::make_shared<PasswordSource>();
    std::unique_ptr<TrialSource> source;
};

TrialSources::TrialSources(WaitIndicator* indicator) : m_indicator(indicator) {}

TrialSources::~TrialSources() = default;

TrialSource& TrialSources::source(const DataSourceName& name, const QString& setting,
                                  const WaitBounds& bounds, const PasswordSource& password,
                                  std::shared_ptr<TrialStatements> log)
{
    // The bounds are part of the key because a source receives them when it is made: the same
    // setting with another login bound gets a source of its own.
    const QString key = QStringLiteral("%1\n%2\n%3\n%4")
                            .arg(name.name, setting)
                            .arg(bounds.loginSeconds)
                            .arg(bounds.statementSeconds);
    std::shared_ptr<Kept>& kept = m_sources[key];
    if (!kept) {
        kept = std::make_shared<Kept>();
        const std::shared_ptr<PasswordSource> current = kept->password;
        PasswordSource reader;
        // The reader holds the cell, not the password, so it follows later exchanges. An empty
        // cell gives no password instead of calling an empty function, which would throw.
        if (password)
            reader = [current]() { return *current ? (*current)() : std::optional<QString>(); };
        kept->source =
            std::make_unique<TrialSource>(name, setting, reader, bounds, m_indicator, log);
    }
    *kept->password = password;
    // A kept source would otherwise go on logging into an earlier trial's log.
    kept->source->setLog(std::move(log));
    return *kept->source;
}

int TrialOutcome::exitStatus() const
{
    switch (end) {
    case End::Success:
        return 0;
    case End::DatabaseFailure:
        return 1;
    // Covers the error dialog, the failure message and the settings problem; a new End value would
    // also exit with 3 unless given its own case.
    default:
        return 3;
    }
}

TrialOutcome RunTrial(const ImportRequest& request, const TrialSettings& settings,
                      const Clock& clock, WaitIndicator* indicator)
{
    TrialSources sources(indicator);
    return RunTrial(request, settings, clock, sources);
}

TrialOutcome RunTrial(const ImportRequest& request, const TrialSettings& settings,
                      const Clock& clock, TrialSources& sources)
{
    TrialOutcome outcome;
    outcome.request = request;
    outcome.today = clock.today();
    // Checked before the context is built, since its constructor already asks for the sources.
    if (!settings.problem.isEmpty()) {
        outcome.end = TrialOutcome::End::SettingsProblem;
        outcome.message = FailureMessageText(settings.problem);
        return outcome;
    }
    // ImportLot dates the product row and the queue row separately; a fixed date gives both the
    // same day even when midnight passes between them, and the report can work out the same year
    // again.
    const FixedClock today(outcome.today);
    TrialContext context(settings, sources, outcome);
    // Each path through ImportLot ends in a dialog or a throw, so the outcome's initial Success
    // does not stand by accident. The two failures that count as a database failure are caught
    // ahead of the general Failure, which gives exit status 1 instead of 3.
    try {
        ImportLot(request, today, context);
    } catch (const DatabaseFailure& failure) {
        outcome.end = TrialOutcome::End::DatabaseFailure;
        outcome.message = FailureMessageText(failure.message());
    } catch (const CredentialStoreFailure& failure) {
        outcome.end = TrialOutcome::End::DatabaseFailure;
        outcome.message = FailureMessageText(failure.message());
    } catch (const Failure& failure) {
        outcome.end = TrialOutcome::End::FailureMessage;
        outcome.message = FailureMessageText(failure.message());
    } catch (const std::exception& failure) {
        outcome.end = TrialOutcome::End::FailureMessage;
        outcome.message = FailureMessageText(QString::fromUtf8(failure.what()));
    }
    // Runs after failures as well, so the outcome keeps the statements and rows reached before the
    // throw.
    context.collect();
    return outcome;
}
