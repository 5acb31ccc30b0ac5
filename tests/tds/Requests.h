#pragma once

// The requests a client sends after the login: SQL batches, RPCs and transaction-manager
// requests (TDS 7.2 and later, each after its ALL_HEADERS).

#include "Types.h"

#include <QList>
#include <QString>

struct Parameter
{
    QString name; // lower case, with '@'; empty when the client gave none
    bool output = false;
    Value value;
};

struct RpcCall
{
    QString procedure; // by name, or the well-known name of its id
    QList<Parameter> parameters;
};

/// The text of an SQL batch.
QString batchText(const QByteArray& payload);
/// The RPCs of one request.
QList<RpcCall> rpcCalls(const QByteArray& payload);
/// The request type of a transaction-manager request (5 begin, 7 commit, 8 rollback).
int transactionRequest(const QByteArray& payload);
