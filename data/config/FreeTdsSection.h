#pragma once

#include <QString>

// A freetds.conf section of the station's own, through which FreeTDS verifies the ERP
// server's certificate: FreeTDS 1.3 takes a certificate authority ("ca file") only from a
// freetds.conf section, never from the connection string, and reads freetds.conf only for a
// string that names a section ("Servername=").
//
// The sections live in one file per process, "freetds-<pid>.conf" in the folder
// "labelimport" of the user's runtime folder ($XDG_RUNTIME_DIR), else of the user's cache
// folder ($XDG_CACHE_HOME, else ~/.cache): the folder readable by the user only (0700), the
// file too (0600). The process's FREETDSCONF names that file, so that FreeTDS looks there
// first; a section that is not there (another string's "Servername=") is still looked up
// in ~/.freetds.conf and the system's freetds.conf, as FreeTDS does. The file is removed
// when the process ends.

/// One server's section: where it is and whom it must prove to be.
struct FreeTdsSection
{
    QString host;     // a host name or address (ErpServer's grammar)
    QString port;     // empty: the instance's, or FreeTDS's default
    QString instance; // empty: none
    QString caFile;   // a PEM file, or "system"

    /// "labelimport-<16 hex digits>", from the section's values: one name per server.
    QString name() const;
    /// The section as the file holds it: "[name]", host, port, instance, "ca file",
    /// "check certificate hostname = yes", "encryption = require".
    QString text() const;
    /// Why the values cannot be written into freetds.conf, in Traditional Chinese (a value
    /// holding ";", "#", a line break or runs of blanks, which freetds.conf cannot carry, or
    /// a line longer than FreeTDS reads); empty when they can.
    QString problem() const;
};

/// Whether `value` can stand as a value in freetds.conf as it is: no ";", "#", control
/// character, run of blanks or blank at either end, and at most 200 characters.
bool fitsFreeTdsConf(const QString& value);

/// Writes `section` into the process's file (once; the file keeps every section written)
/// and points FREETDSCONF at it; returns the section's name. Throws DatabaseFailure when the
/// file cannot be written or the section has a problem.
QString useFreeTdsSection(const FreeTdsSection& section);

/// The process's file (see above), whether written yet or not.
QString stationFreeTdsConf();

/// Points the process's FREETDSCONF at stationFreeTdsConf() now, when it names another file.
/// Called on the application's thread before any connection is made, so that no driver on
/// another thread reads the environment while it changes (useFreeTdsSection does it too,
/// for a process that did not).
void pointFreeTdsAtStationConf();
