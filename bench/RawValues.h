#pragma once

// What both raw sides share: the import command's control flow over five prepared
// statements and two transactions, and the values it writes. Standard library only.

#include "Sides.h"

#include <memory>
#include <string>
#include <vector>

/// A statement prepared once on a kept connection.
class RawStatement
{
public:
    virtual ~RawStatement() = default;
    /// Executes it with `values` bound to its placeholders in order. For a select, reads
    /// every row, returns their number and puts the first row's columns (UTF-8) into
    /// `first` when one is given; for an insert, returns 0. Throws std::runtime_error with
    /// the driver's message.
    virtual int run(const std::vector<std::string>& values,
                    std::vector<std::string>* first = nullptr) = 0;
};

/// Transaction control on one kept connection, done as the station does it around a check
/// and the insert it decides on (see Connection::begin): the driver's own transactions at
/// serializable isolation, set once per connection; "BEGIN IMMEDIATE" and "COMMIT" on
/// SQLite; nothing where the driver offers no transactions.
class RawTransactions
{
public:
    virtual ~RawTransactions() = default;
    virtual void begin() = 0;
    virtual void commit() = 0;
    /// Undoes the open transaction, if any. Never throws.
    virtual void rollback() noexcept = 0;
};

/// The statements of a raw side, each prepared once and keeping its connection, and the
/// transaction control of the product master's and the print queue's connections.
struct RawPrepared
{
    std::unique_ptr<RawStatement> lookupOrder, productKnown, addProduct, queueEntryExists,
        queueLabels;
    std::unique_ptr<RawTransactions> masterTransactions, queueTransactions;
};

/// A raw side that imports as the station does: LookupOrder, then ProductKnown and
/// AddProduct in one transaction on the product master, then QueueEntryExists and
/// QueueLabels in one transaction on the print queue.
class RawSide : public Side
{
public:
    RawSide(const char* name, RawPrepared prepared);

    const char* name() const override { return m_name; }
    void lookup(int order) override;
    void import(int order) override;

private:
    const char* m_name;
    RawPrepared m_prepared;
};

/// Removes characters with codes up to 32 from both ends, as the station trims.
std::string trimmed(const std::string& text);
/// AddProduct's 27 values for a new product of `lot`.
std::vector<std::string> addProductValues(const std::string& product, const std::string& lot);
/// QueueLabels' eleven values.
std::vector<std::string> queueLabelsValues(const std::string& product, const std::string& lot,
                                           int labels);
/// "what: message", for a failure of the raw side.
[[noreturn]] void rawFailure(const std::string& what, const std::string& message);
