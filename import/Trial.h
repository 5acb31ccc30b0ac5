#pragma once

#include "ImportSteps.h"
#include "TrialSession.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

class Clock;
class WaitIndicator;

/// The settings a trial runs with: the three connection settings (as ConnectionSettings
/// holds them), the ERP password's source and the wait bounds.
struct TrialSettings
{
    QString erp;
    QString printQueue;
    QString productMaster;
    PasswordSource erpPassword;
    WaitBounds bounds;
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
    };

    ImportRequest request;
    QDate today; // as the clock read it when the trial began
    End end = End::Success;
    /// The last message the clerk would see, as the station shows it (a failure message
    /// with its closing "."); for a database failure, the driver's words.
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

    /// The exit status of the command-line trial: 0 success, 3 the station's own error
    /// dialog or failure message, 1 a database failure.
    int exitStatus() const;
};

/// Runs the import's own steps (ImportLot) for `request` with `settings` and the date
/// `clock` reads, on data sources opened read-only that refuse every write, with the two
/// writes, Memo1 and the dialogs recorded instead. No transaction is begun: only
/// LookupOrder, ProductKnown and QueueEntryExists reach a database. `indicator` is told of
/// the waits. Never throws for what the databases answer.
TrialOutcome RunTrial(const ImportRequest& request, const TrialSettings& settings,
                      const Clock& clock, WaitIndicator* indicator = nullptr);
