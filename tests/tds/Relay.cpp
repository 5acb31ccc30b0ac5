#include "Relay.h"

#include "Certificates.h"
#include "Login.h"
#include "RequestLog.h"
#include "Transport.h"

#include <sys/socket.h>
#include <thread>

namespace {

// The client's PRELOGIN with its ENCRYPTION option set to `encryption`.
QByteArray withEncryption(QByteArray payload, int encryption)
{
    const int offset = encryptionOffset(payload);
    if (offset >= 0)
        payload[offset] = char(encryption);
    return payload;
}

void pass(Transport& from, Transport& to)
{
    const Message message = *from.read();
    to.send(message.type, message.payload);
}

} // namespace

void relayConnection(int socket, const ServerConfig& config, int connection)
{
    Transport client(socket);
    const Message hello = *client.read();
    if (hello.type != Transport::PreLogin)
        return;
    client.send(Transport::Response, preLoginAnswer(EncryptOn));
    if (!client.handshake(config.certificates->attacker))
        return;
    client.encryptAll(true);
    const Message login = *client.read();
    if (login.type != Transport::Login7)
        return;
    const Login parsed = parseLogin(login.payload);
    if (config.log)
        config.log->append(connection, 1, QStringLiteral("relay"), QStringLiteral("login"),
                           parsed.user,
                           QStringLiteral("%1 encryption=all relayed").arg(parsed.database));

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return;
    std::thread([&config, pair, connection] {
        serveConnection(pair[1], Mode::NoEncryption, config, connection);
    }).detach();
    Transport upstream(pair[0]);
    upstream.send(Transport::PreLogin, withEncryption(hello.payload, EncryptNotSupported));
    upstream.read();
    upstream.send(Transport::Login7, login.payload);
    pass(upstream, client);
    client.setPacketSize(parsed.packetSize);
    upstream.setPacketSize(parsed.packetSize);
    for (;;) {
        if (client.pending(20))
            pass(client, upstream);
        if (upstream.pending(0))
            pass(upstream, client);
    }
}
