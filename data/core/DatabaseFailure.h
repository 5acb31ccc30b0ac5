#pragma once

#include "Failure.h"

/// A failure to connect, or an error a database reported for a statement. The message is
/// the driver's own text; it never contains the password that was used to connect.
class DatabaseFailure : public Failure
{
public:
    using Failure::Failure;
};

/// A transaction gave way to another connection's (a serialization failure or a deadlock,
/// SQLSTATE 40001 or 40P01): it was undone, and running it again may succeed.
class SerializationFailure : public DatabaseFailure
{
public:
    using DatabaseFailure::DatabaseFailure;
};

/// The platform's credential store did not answer (no Secret Service, locked keyring...).
class CredentialStoreFailure : public Failure
{
public:
    using Failure::Failure;
};

/// A commit whose answer never came (the connection was lost or went silent while it ran):
/// the database may or may not have applied it.
class InDoubtFailure : public DatabaseFailure
{
public:
    using DatabaseFailure::DatabaseFailure;
};

/// A data source that has too many connections left hanging in their drivers takes no call
/// until one of them returns.
class TooManyGivenUp : public DatabaseFailure
{
public:
    using DatabaseFailure::DatabaseFailure;
};
