#pragma once

// The request log: one line per request (per RPC of a request), appended to a file and
// flushed at once, fields separated by tabs:
//
//   <connection> <request> <mode> <kind> <name> <text>
//
// connection: numbered from 1 in the order they came; request: numbered from 1 on each
// connection (one round trip each); kind: "login", "batch", "rpc", "transaction" or
// "attention"; name: the procedure of an RPC, the user of a login; text: the SQL of a batch,
// the statement of sp_executesql, sp_prepexec, sp_prepare and sp_cursoropen, and for a
// login "<database> encryption=<all|login|none>" (TLS throughout, for the login only, none),
// followed by " refused" when the password was wrong. Line breaks
// and tabs in the text are written as blanks.

#include <QString>
#include <cstdio>
#include <mutex>

class RequestLog
{
public:
    explicit RequestLog(const QString& path);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void append(int connection, int request, const QString& mode, const QString& kind,
                const QString& name, const QString& text);

private:
    std::FILE* m_file = nullptr;
    std::mutex m_mutex;
};
