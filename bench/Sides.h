#pragma once

// The two sides that the benchmark compares, each on three connections kept for its whole
// life (the ERP, the print queue, the product master):
//   labelimport: the station's data layer, DataSource and the functions of Statements.h;
//   raw:         a program of our own on the driver's C API (ODBC, or SQLite's), which
//                prepares each statement once per connection and executes it again with
//                new values.
// This header and the raw sides use the standard library only.

#include <memory>
#include <string>

/// The bench's orders. Order i has the lot "PA" and i in seven digits, the product "PP-"
/// and i in seven digits, and a planned quantity of 100 + i % 900.
std::string benchLot(int order);
std::string benchProduct(int order);
int benchQuantity(int order);

/// One side. Lookups and imports check what the database answers and throw
/// std::runtime_error (with the driver's message) when it is not what the bench put there.
class Side
{
public:
    virtual ~Side() = default;
    virtual const char* name() const = 0;
    /// LookupOrder of order `order`: one row, its product and quantity read.
    virtual void lookup(int order) = 0;
    /// The import command's statements for order `order`, whose product is in neither the
    /// product master nor the print queue: LookupOrder, ProductKnown, AddProduct,
    /// QueueEntryExists, QueueLabels.
    virtual void import(int order) = 0;
};

/// The statement texts as the raw side sends them: identifiers in double quotes, values as
/// "?" placeholders in the order of the data layer's named parameters. UTF-8.
struct RawStatements
{
    std::string lookupOrder, productKnown, addProduct, queueEntryExists, queueLabels;
};

/// Where the raw side connects: three ODBC connection strings (the ERP's with its
/// password) or three SQLite file paths. UTF-8.
struct RawTargets
{
    bool sqliteFiles = false;
    std::string erp, queue, master;
};

/// The raw side for `targets`; connects and prepares its statements at once.
std::unique_ptr<Side> makeRawSide(const RawTargets& targets, const RawStatements& statements);
std::unique_ptr<Side> makeRawOdbcSide(const RawTargets& targets, const RawStatements& statements);
std::unique_ptr<Side> makeRawSqliteSide(const RawTargets& targets, const RawStatements& statements);

/// The values that the raw sides write for an import, other than the order's own: those the
/// station works out for the bench's lots on its clock (10 January 2026).
namespace ImportValues {
inline const char* const ManufactureDate = "2026/01/05";
inline const char* const ExpiryDate = "2026/04/05";
inline const char* const MaterialClass = "新材";
} // namespace ImportValues
