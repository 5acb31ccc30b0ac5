#pragma once

#include "Statement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

/// A statement's text as a link runs it: each "{Name}" quoted by `quote`, and each named
/// parameter (":lot") turned into "?", its name appended to `names` in the order of the
/// placeholders. Text inside quotes ('...', "...") and "::" stay as written.
QString linkText(const QString& text, const std::function<QString(const QString&)>& quote,
                 QStringList& names);

/// The values of `parameters` in the order of `names` (a name given no value: NULL; a name
/// given twice: its first value). `distinctNames`: no name occurs twice in `names` (see
/// distinct), so that parameters given in the order of `names` are taken without a search.
QList<QVariant> positionalValues(const QStringList& names, const Parameters& parameters,
                                 bool distinctNames = false);

/// Whether no name occurs twice in `names`.
bool distinct(const QStringList& names);
