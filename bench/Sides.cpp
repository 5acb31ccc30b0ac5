/*
 * Supplies the bench's orders and the raw program's side of each command. Lot, product and
 * quantity are computed from the order number alone, so lookup() can check a row without a stored
 * copy of what was written. import() runs the five prepared statements in a fixed order; a failed
 * check inside a transaction throws through rawFailure, which makes atomically() undo it.
 */
#include "Sides.h"

#include "RawValues.h"

#include <cstdio>
#include <stdexcept>

namespace {

std::string numbered(const char* prefix, int order)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%07d", prefix, order);
    return text;
}

} // namespace

std::string benchLot(int order)
{
    char text[32];
    std::snprintf(text, sizeof text, "PA105%06d", order); // made on 5 January, as lots are
    return text;
}

std::string benchProduct(int order)
{
    return numbered("PP-", order);
}

// Stays within 100 to 999 for orders from 0 on: 42 gives 142, 950 gives 150.
int benchQuantity(int order)
{
    return 100 + order % 900;
}

std::unique_ptr<Side> makeRawSide(const RawTargets& targets, const RawStatements& statements)
{
    return targets.sqliteFiles ? makeRawSqliteSide(targets, statements)
                               : makeRawOdbcSide(targets, statements);
}

std::string trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    // The cast matters for UTF-8 text: where char is signed, bytes above 127 are negative and
    // would be trimmed as if they were blanks.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> addProductValues(const std::string& product, const std::string& lot)
{
    std::vector<std::string> values{product,
                                    lot,
                                    "01",
                                    ImportValues::ManufactureDate,
                                    ImportValues::ExpiryDate,
                                    "90",
                                    ImportValues::MaterialClass,
                                    "0",
                                    "18",
                                    "kg",
                                    "合格品",
                                    "1",
                                    "MV2730",
                                    "Melvora",
                                    "RE011",
                                    lot.size() >= 6 ? lot.substr(5, 1) : std::string()};
    // Sixteen values are set above; the other eleven placeholders get a single blank.
    values.resize(27, " ");
    return values;
}

std::vector<std::string> queueLabelsValues(const std::string& product, const std::string& lot,
                                           int labels)
{
    return {" ",  "X",  product,  lot, ImportValues::ManufactureDate, ImportValues::ExpiryDate,
            "90", "01", "合格品", "1", std::to_string(labels)};
}

void rawFailure(const std::string& what, const std::string& message)
{
    throw std::runtime_error(what + ": " + message);
}

RawSide::RawSide(const char* name, RawPrepared prepared)
    : m_name(name), m_prepared(std::move(prepared))
{
}

namespace {

// Runs `pair` in one transaction of `transactions`; a failure undoes it and is thrown on.
template <class Pair> void atomically(RawTransactions& transactions, Pair pair)
{
    // begin() stays outside the try, so a begin that fails is not followed by a rollback. A
    // failing commit is inside and is rolled back like a failing statement.
    transactions.begin();
    try {
        pair();
        transactions.commit();
    } catch (...) {
        transactions.rollback();
        throw;
    }
}

} // namespace

void RawSide::lookup(int order)
{
    std::vector<std::string> row;
    const int rows = m_prepared.lookupOrder->run({benchLot(order)}, &row);
    // The column count is tested before the columns are read. The product is trimmed, so padding
    // from the database doesn't count as a difference.
    if (rows != 1 || row.size() != 3 || trimmed(row[1]) != benchProduct(order) ||
        std::stod(row[2]) != benchQuantity(order))
        rawFailure("LookupOrder " + benchLot(order), "not the order that the bench wrote");
}

void RawSide::import(int order)
{
    const std::string lot = benchLot(order);
    std::vector<std::string> row;
    if (m_prepared.lookupOrder->run({lot}, &row) != 1 || row.size() != 3)
        rawFailure("LookupOrder " + lot, "no single order");
    const std::string product = trimmed(row[1]);
    const int quantity = static_cast<int>(std::stod(row[2]));
    // Check and insert share a transaction, and this one is committed before the queue's begins.
    // If the queue's part fails, the product stays, and a second import of the same order stops at
    // ProductKnown.
    atomically(*m_prepared.masterTransactions, [&] {
        if (m_prepared.productKnown->run({product}) != 0)
            rawFailure("ProductKnown " + product, "the product is known already");
        m_prepared.addProduct->run(addProductValues(product, trimmed(row[0])));
    });
    atomically(*m_prepared.queueTransactions, [&] {
        if (m_prepared.queueEntryExists->run({product, lot}) != 0)
            rawFailure("QueueEntryExists " + lot, "the lot is queued already");
        m_prepared.queueLabels->run(queueLabelsValues(product, lot, quantity));
    });
}
