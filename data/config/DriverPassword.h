#pragma once

#include <QString>
#include <QStringList>

// The ERP password joined to a connection string by the grammar of the driver that reads
// it, so that the server receives exactly the password as stored, and no password can add
// or change a keyword.
//
// Two readers read the string: the driver manager (unixODBC, or Windows' own), by ODBC's
// rule (a value in braces ends at the first "}" that is not doubled, and "}}" stands for
// one "}"), to find the driver; and the driver. FreeTDS 1.3 reads a braced value up to the
// first "};", and reads "}}" as two characters; a value in braces at the very end of the
// string keeps its closing "}". Its string therefore gets "PWD=" last and closed by ";", in
// a form that both readers read alike:
//   - in braces, "PWD={<password>};", when the password holds no "}";
//   - bare, "PWD=<password>;", when it holds a "}" but no ";" and does not start with "{"
//     (a bare value is read up to the next ";" by both, blanks included).
// Any other password cannot be carried to FreeTDS 1.3: one holding "};" (FreeTDS ends the
// value there), or one holding a "}" and also a ";" or a "{" at its start (the two readers
// would read different values and different keywords after them).
//
// On Linux a data source name, whose driver the string does not say (FreeTDS, often), gets
// that form too where the password allows it, and ODBC's rule otherwise, unrefused. Every
// other driver, and on Windows a data source name, gets ODBC's rule: in braces where the
// value needs them, "}" doubled, in place of a "PWD" that the string has, else last.

/// The keys under which an ODBC connection string carries a password: "PWD", and
/// psqlODBC's "Password".
const QStringList& PasswordKeys();

/// Why `password` cannot be carried in `odbcConnectionString`, in Traditional Chinese and
/// without the password; empty when it can.
QString passwordProblem(const QString& odbcConnectionString, const QString& password);

/// The connection string with `password` joined as described above, for use in memory only,
/// never to be stored or shown. An empty password, or one with a problem (see
/// passwordProblem), joins nothing.
QString withPassword(const QString& odbcConnectionString, const QString& password);
