#pragma once

// Which passwords log in as "sa1".

#include <QString>

struct ServerConfig;

/// Whether `password` logs in: the server's own (--password), or one that a test has put
/// into the table "tds_password" (column "password") of the server's database, so that
/// each test of passwords sets the password it logs in with.
bool acceptsPassword(const ServerConfig& config, const QString& password);
