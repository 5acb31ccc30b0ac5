#pragma once

#include <QString>

/// Why the person running the program may not edit the machine-wide settings file at `path`,
/// as one line in the system's language, or an empty text when they may.
///
/// The right is the right to write that file: write access to the file, or, where it does not
/// exist yet, to the nearest folder on its way that exists (so root has it for
/// /etc/xdg/labelimport/labelimport.ini and an ordinary user has not). On Windows an
/// administrator's elevated token is needed as well, since every user may create files under
/// %PROGRAMDATA%.
QString MissingMachineRight(const QString& path);
