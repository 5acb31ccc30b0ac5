#pragma once

// A relay on the path to the server: it ends the client's TLS inside PRELOGIN with a
// certificate of its own (TestCertificates::attacker), reads the login, and logs in
// upstream with it, to this server's own serving of a connection without encryption, then
// passes every message on both ways. Its request log line "login" (mode "relay") shows that
// the login, password included, reached it; a client that checks the certificate ends the
// handshake first, and the relay logs nothing.

struct ServerConfig;

/// Relays the connection on `socket` until either side ends; closes the socket.
void relayConnection(int socket, const ServerConfig& config, int connection);
