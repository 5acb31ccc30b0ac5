#pragma once

#include "ImportSteps.h"
#include "TrialSession.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class Clock;
class ConnectionSettings;
class WaitIndicator;

/// The settings a trial runs with: the three connection settings (as ConnectionSettings
/// holds them), the ERP password's source and the wait bounds; and the settings' problem
/// (ConnectionSettings::problem), with which the trial ends before it reaches a database.
struct TrialSettings
{
    QString erp;
    QString printQueue;
    QString productMaster;
    PasswordSource erpPassword;
    WaitBounds bounds;
    QString problem;

    /// The settings as `settings` resolves them, the station's own reading.
    static TrialSettings from(const ConnectionSettings& settings, PasswordSource erpPassword);
};

/// The read-only data sources of trials, kept from one trial to the next so that each keeps
/// its connection and its count of connections given up (DataSource::MaxGivenUp) across
/// trials: one per data source and connection setting, for the lifetime of this object.
class TrialSources
{
public:
    explicit TrialSources(WaitIndicator* indicator = nullptr);
    ~TrialSources();

    /// The source for `name` and `setting` within `bounds`, made at its first use; its
    /// statements are logged into `log` and the ERP's password read through `password`.
    TrialSource& source(const DataSourceName& name, const QString& setting,
                        const WaitBounds& bounds, const PasswordSource& password,
                        std::shared_ptr<TrialStatements> log);

private:
    struct Kept;
    WaitIndicator* m_indicator;
    QHash<QString, std::shared_ptr<Kept>> m_sources;
};

/// What a trial import found: how the import would end, and what it would have read,
/// shown and written by then.
struct TrialOutcome
{
    enum class End
    {
        Success,         // the information message
        ErrorDialog,     // one of the station's error dialogs
        FailureMessage,  // the failure message of a conversion or a date
        DatabaseFailure, // a database (or the credential store) failed: the driver's words
        SettingsProblem, // a settings file (or value) cannot be used: no database was reached
    };

    ImportRequest request;
    QDate today; // as the clock read it when the trial began
    End end = End::Success;
    /// The last message the clerk would see, as the station shows it: a failure message, the
    /// driver's words of a database failure and a settings problem each with its closing ".".
    QString message;
    /// Memo1's text, when the import would set it.
    std::optional<QString> memo;
    /// The rows that would be written, in order, as their statements bind them.
    QList<TrialRow> writes;
    /// The three reads, as they ran.
    TrialStatements statements;
    /// The quantity the import takes (ImportQuantity), once the lookup found one order; or
    /// the conversion failure's message.
    std::optional<int> quantity;
    QString quantityFailure;
    /// Whether the writes were checked without writing (the tables' columns and the right to
    /// insert, from the databases' catalogs). No trial checks them yet: a success then says
    /// that the reads and checks passed, the writes untried.
    bool writesChecked = false;

    /// The exit status of the command-line trial: 0 success, 3 the station's own error
    /// dialog or failure message, or a settings problem, 1 a database failure.
    int exitStatus() const;
};

/// Runs the import's own steps (ImportLot) for `request` with `settings` and the date
/// `clock` reads, on data sources opened read-only that refuse every write, with the two
/// writes, Memo1 and the dialogs recorded instead. No transaction is begun: only
/// LookupOrder, ProductKnown and QueueEntryExists reach a database. A settings problem ends
/// the trial at once (End::SettingsProblem, its message as the station shows it). The
/// sources are taken from `sources`. Never throws for what the databases answer.
TrialOutcome RunTrial(const ImportRequest& request, const TrialSettings& settings,
                      const Clock& clock, TrialSources& sources);
/// The same on sources of its own; `indicator` is told of the waits.
TrialOutcome RunTrial(const ImportRequest& request, const TrialSettings& settings,
                      const Clock& clock, WaitIndicator* indicator = nullptr);
