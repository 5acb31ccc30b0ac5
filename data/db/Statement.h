#pragma once

#include "WaitBounds.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

/// A statement text whose table and column names stand in braces ("{MOCTA}"), to be quoted
/// with the connected driver's own identifier quoting, and whose values are named
/// parameters (":lot"). `columns` names the result columns of a select in order; fields are
/// found by these names, whatever names the driver reports. `sqlServer`, where not empty, is
/// the text that runs instead on Microsoft SQL Server (Link::Dialect::SqlServer).
struct Statement
{
    QString text;
    QStringList columns;
    QString sqlServer = {};
};

/// Named parameter values, bound in the order given.
using Parameters = QList<std::pair<QString, QVariant>>;
