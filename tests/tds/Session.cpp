#include "Session.h"

#include "Accounts.h"
#include "Certificates.h"
#include "Database.h"
#include "Login.h"
#include "Procedures.h"
#include "Relay.h"
#include "RequestLog.h"
#include "Transport.h"

#include <QList>
#include <QPair>

namespace {

const QList<QPair<Mode, QString>>& modeNames()
{
    static const QList<QPair<Mode, QString>> names{
        {Mode::Normal, QStringLiteral("normal")},
        {Mode::StallPreLogin, QStringLiteral("stall-prelogin")},
        {Mode::StallLogin, QStringLiteral("stall-login")},
        {Mode::StallStatement, QStringLiteral("stall-statement")},
        {Mode::Delay, QStringLiteral("delay")},
        {Mode::LoginOnly, QStringLiteral("login-only")},
        {Mode::NoEncryption, QStringLiteral("no-encryption")},
        {Mode::OtherHost, QStringLiteral("other-host")},
        {Mode::SelfSigned, QStringLiteral("self-signed")},
        {Mode::Expired, QStringLiteral("expired")},
        {Mode::Relay, QStringLiteral("relay")},
    };
    return names;
}

// Keeps the connection open, answering nothing, until the client closes it.
[[noreturn]] void stall(Transport& transport)
{
    for (;;)
        transport.read();
}

// Picks the weakest of what the mode and the client allow. A client that sent EncryptOff gets
// EncryptOff, hence TLS for the login only; EncryptOn is left for the remaining cases.
int answerEncryption(Mode mode, int client)
{
    if (mode == Mode::NoEncryption || client == EncryptNotSupported)
        return EncryptNotSupported;
    if (mode == Mode::LoginOnly || client == EncryptOff)
        return EncryptOff;
    return EncryptOn;
}

class Connection
{
public:
    Connection(int socket, Mode mode, const ServerConfig& config, int number)
        : m_transport(socket), m_mode(mode), m_config(config), m_number(number)
    {
    }

    void serve()
    {
        if (!preLogin() || !login())
            return;
        // The callback lets the database look for client input without taking it, so an ATTENTION
        // stays in the transport for awaitAttention() to read.
        Database database(m_config.database, m_number, [this] { return m_transport.pending(); });
        Procedures procedures(database);
        for (;;) {
            const Message message = *m_transport.read();
            try {
                answer(database, procedures, message);
            } catch (const ProtocolError& error) {
                // Adds the type and the payload in hex, so that the report shows which input could
                // not be decoded.
                throw ProtocolError(std::string(error.what()) + " in a message of type " +
                                    std::to_string(message.type) + ": " +
                                    message.payload.toHex(' ').toStdString());
            }
        }
    }

private:
    void log(const QString& kind, const QString& name, const QString& text)
    {
        if (m_config.log)
            m_config.log->append(m_number, m_request, modeName(m_mode), kind, name, text);
    }

    bool preLogin()
    {
        const Message hello = *m_transport.read();
        if (hello.type != Transport::PreLogin)
            return false;
        const int client = clientEncryption(hello.payload);
        const int encryption = answerEncryption(m_mode, client);
        m_transport.send(Transport::Response, preLoginAnswer(encryption));
        if (m_mode == Mode::StallPreLogin)
            stall(m_transport);
        if (encryption == EncryptNotSupported)
            return true;
        if (!m_transport.handshake(m_config.certificates->forMode(m_mode)))
            return false;
        m_transport.encryptAll(encryption != EncryptOff);
        m_encryption = encryption == EncryptOff ? QStringLiteral("login") : QStringLiteral("all");
        return true;
    }

    bool login()
    {
        const Message message = *m_transport.read();
        if (message.type != Transport::Login7)
            return false;
        const Login login = parseLogin(message.payload);
        const bool refused = !acceptsPassword(m_config, login.password);
        log(QStringLiteral("login"), login.user,
            QStringLiteral("%1 encryption=%2%3")
                .arg(login.database, m_encryption,
                     refused ? QStringLiteral(" refused") : QString()));
        if (m_mode == Mode::StallLogin)
            stall(m_transport);
        if (refused) {
            m_transport.send(Transport::Response, loginRefusal(login));
            return false;
        }
        m_transport.send(Transport::Response, loginAnswer(login));
        m_transport.setPacketSize(login.packetSize);
        m_tdsVersion = login.tdsVersion;
        return true;
    }

    void answerAttention()
    {
        Writer out;
        Token::done(out, Token::Done, Token::Attention, 0);
        m_transport.send(Transport::Response, out.data());
    }

    // Waits for the client's ATTENTION after a request that was cancelled, and answers it.
    void awaitAttention()
    {
        // Other messages are dropped unanswered and unlogged, and do not count as requests.
        for (;;) {
            const Message message = *m_transport.read();
            if (message.type == Transport::Attention) {
                ++m_request;
                log(QStringLiteral("attention"), {}, {});
                answerAttention();
                return;
            }
        }
    }

    // Handles one message: number it, log it, let the fault mode hold it back, run it, then send.
    // Logging comes before holdBack() so that stalled and cancelled requests appear in the log as
    // well.
    void answer(Database& database, Procedures& procedures, const Message& message)
    {
        ++m_request;
        if (message.type == Transport::Attention) {
            log(QStringLiteral("attention"), {}, {});
            answerAttention();
            return;
        }
        Writer out;
        Database::Outcome outcome = Database::Done;
        if (message.type == Transport::SqlBatch) {
            const QString text = batchText(message.payload);
            log(QStringLiteral("batch"), {}, text);
            if (!holdBack())
                return;
            outcome = database.run(out, text, {}, Token::Done);
        } else if (message.type == Transport::Rpc) {
            const QList<RpcCall> calls = rpcCalls(message.payload);
            // All calls are logged before the first one runs, so statementOf() sees the state from
            // before this request.
            for (const RpcCall& call : calls)
                log(QStringLiteral("rpc"), call.procedure, procedures.statementOf(call));
            if (!holdBack())
                return;
            // The last argument is true for the final call of the request only. A cancelled call
            // ends the loop and the rest never run.
            for (int i = 0; i < calls.size() && outcome != Database::Cancelled; ++i)
                outcome = procedures.call(out, calls[i], i + 1 == calls.size());
        } else if (message.type == Transport::TransactionManager) {
            const int request = transactionRequest(message.payload);
            log(QStringLiteral("transaction"), QString::number(request), {});
            if (!holdBack())
                return;
            if (request == 5) {
                database.begin();
                // The connection number serves as the transaction descriptor, so commit and
                // rollback name the same one that begin announced.
                Token::transactionChange(out, 8, std::uint64_t(m_number));
            } else if (request == 7 || request == 8) {
                // Without an open transaction the database is left alone, yet the client still
                // gets the ENVCHANGE and DONE.
                if (database.inTransaction())
                    request == 7 ? database.commit() : database.rollback();
                Token::transactionChange(out, request == 7 ? 9 : 10, std::uint64_t(m_number));
            }
            Token::done(out, Token::Done, 0, 0);
        } else {
            throw ProtocolError("unexpected packet type " + std::to_string(message.type));
        }
        if (outcome == Database::Cancelled) {
            // What was written to `out` is discarded here; the client gets only the answer to its
            // ATTENTION.
            awaitAttention();
            return;
        }
        m_transport.send(Transport::Response, out.data());
    }

    // The fault modes that hold an answer back: false when the request was cancelled
    // meanwhile (and the ATTENTION answered).
    bool holdBack()
    {
        if (m_mode == Mode::StallStatement) {
            awaitAttention();
            return false;
        }
        // Waiting for input doubles as the delay: with delayMs at 3000, silence for 3 seconds lets
        // the answer go, while input after 1 second ends the wait at once and is taken as a
        // cancel.
        if (m_mode == Mode::Delay && m_transport.pending(m_config.delayMs)) {
            awaitAttention();
            return false;
        }
        return true;
    }

    Transport m_transport;
    Mode m_mode;
    // Held by reference, so the configuration must outlive the connection.
    const ServerConfig& m_config;
    int m_number;
    int m_request = 0;
    std::uint32_t m_tdsVersion = 0;
    QString m_encryption = QStringLiteral("none"); // all, login or none
};

} // namespace

// Leaves `mode` unchanged when the name is unknown. The comparison is case-sensitive.
bool modeNamed(const QString& name, Mode& mode)
{
    for (const auto& [candidate, candidateName] : modeNames()) {
        if (candidateName == name) {
            mode = candidate;
            return true;
        }
    }
    return false;
}

QString modeName(Mode mode)
{
    for (const auto& [candidate, name] : modeNames()) {
        if (candidate == mode)
            return name;
    }
    return {};
}

void serveConnection(int socket, Mode mode, const ServerConfig& config, int connection)
{
    try {
        if (mode == Mode::Relay)
            relayConnection(socket, config, connection);
        else
            Connection(socket, mode, config, connection).serve();
    } catch (const ConnectionClosed&) {
    } catch (const std::exception& error) {
        std::fprintf(stderr, "labelimport-tds-server: connection %d: %s\n", connection,
                     error.what());
    }
}
