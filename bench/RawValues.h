#pragma once

// What both raw sides share: the import command's control flow over five prepared
// statements, and the values it writes. Standard library only.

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

/// A raw side over the five statements, prepared by the driver's side (each statement
/// keeps its connection).
class RawSide : public Side
{
public:
    RawSide(const char* name, std::unique_ptr<RawStatement> lookupOrder,
            std::unique_ptr<RawStatement> productKnown, std::unique_ptr<RawStatement> addProduct,
            std::unique_ptr<RawStatement> queueEntryExists,
            std::unique_ptr<RawStatement> queueLabels);

    const char* name() const override { return m_name; }
    void lookup(int order) override;
    void import(int order) override;

private:
    const char* m_name;
    std::unique_ptr<RawStatement> m_lookupOrder, m_productKnown, m_addProduct, m_queueEntryExists,
        m_queueLabels;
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
