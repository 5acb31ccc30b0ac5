#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

/// The TCP port on which the named instance `instance` of SQL Server on `host` listens, as
/// the host's SQL Server Browser answers it: CLNT_UCAST_INST (0x04, the instance's name, NUL)
/// sent to UDP port 1434 of the host, asked up to three times, each answer awaited for
/// `milliseconds`. Nothing when no answer comes, or the answer names no TCP port for that
/// instance. Blocks its thread meanwhile.
std::optional<int> InstancePort(const QString& host, const QString& instance, int milliseconds);

/// The TCP port of `instance` in the Browser's answer `answer` (SVR_RESP: 0x05, the text's
/// length in two bytes little-endian, "ServerName;…;InstanceName;<name>;…;tcp;<port>;;" a
/// record each), the instance's name compared without regard to case.
std::optional<int> InstancePortIn(const QByteArray& answer, const QString& instance);
