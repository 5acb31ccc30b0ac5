/*
 * Counts the client's round trips to a PostgreSQL server from a system-call trace. readTrace goes
 * through the trace line by line, joins calls that strace split between threads, and has parseCall
 * take each one apart. Markers sent by traceMarker switch the current phase, a connect to the
 * server's port starts following a descriptor, and sends and receives on it are paired into round
 * trips. When an answer arrives, kindOf names the trip from the bytes collected by firstString,
 * using keyword for SQL text. Order matters: calls before the first marker are dropped, connects
 * among them, so a connection opened that early is not counted later either.
 */
#include "RoundTrips.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/socket.h>

namespace {

// The bytes of the first string argument of a traced call ("\x50\x00..." with -xx).
std::string firstString(const std::string& args)
{
    std::string bytes;
    const size_t open = args.find('"');
    if (open == std::string::npos)
        return bytes;
    for (size_t i = open + 1; i < args.size() && args[i] != '"'; ++i) {
        if (args[i] != '\\' || i + 1 >= args.size()) {
            bytes += args[i];
        } else if (args[i + 1] == 'x' && i + 3 < args.size()) {
            // Takes the two hex digits after "\x": "\x51" becomes 'Q'. The step of 3 and the
            // loop's own ++i together pass the four characters. Zero bytes are kept, since the
            // protocol's lengths and terminators need them.
            bytes += static_cast<char>(std::stoi(args.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            const char c = args[++i];
            bytes += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
        }
    }
    return bytes;
}

// The statement's first keyword as written ("SET" with its variable; "SELECT 1" whole).
std::string keyword(const std::string& sql)
{
    const size_t begin = sql.find_first_not_of(" \t\r\n(");
    const std::string text = begin == std::string::npos ? std::string() : sql.substr(begin);
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Position 8 is just past "SELECT 1", where only blanks and semicolons may follow: "select 1;"
    // counts as "SELECT 1", but "SELECT 10" falls through and gives "SELECT".
    if (upper.rfind("SELECT 1", 0) == 0 && upper.find_first_not_of(" ;", 8) == std::string::npos)
        return "SELECT 1";
    size_t end = upper.find_first_of(" \t\r\n;(");
    // Extends the cut over the variable's name: "SET search_path = x" gives "SET search_path", and
    // "SET a=1" gives "SET a". Positions found in `upper` hold for `text` too, as both have the
    // same length.
    if (upper.compare(0, end, "SET") == 0 && end != std::string::npos) {
        const size_t next = upper.find_first_not_of(' ', end);
        end = next == std::string::npos ? end : upper.find_first_of(" =", next);
    }
    return text.substr(0, end);
}

// The kind of a round trip from the frontend messages it sent: "SET ...", "BEGIN", "SELECT"
// (a simple query), "parse INSERT", "describe", "execute prepared", "close statement".
std::string kindOf(const std::string& bytes)
{
    bool bind = false, describe = false, close = false;
    for (size_t p = 0; p + 5 <= bytes.size();) {
        const char type = bytes[p];
        // The length is big-endian and counts its own four bytes but not the type byte, so a
        // message takes 1 + length bytes and its body length - 4. A Sync, type 'S' with length 4,
        // takes five bytes and has no body.
        uint32_t length = 0;
        for (int k = 1; k <= 4; ++k)
            length = (length << 8) | static_cast<unsigned char>(bytes[p + k]);
        // Stops at a message that is cut short or not in this form. The first packet of a login
        // has no type byte, so its length is read one byte off: the 8 bytes 00 00 00 08 04 d2 16
        // 2f give 2052, more than there is, and the kind is "other".
        if (length < 4 || p + 1 + length > bytes.size())
            break;
        const std::string body = bytes.substr(p + 5, length - 4);
        if (type == 'Q')
            return keyword(body.c_str());
        // The body holds the statement's name, a zero byte and then the SQL, so the text starts
        // one past the name's end. Returning here makes a Parse sent together with Bind and
        // Execute count as "parse INSERT", not as "execute prepared".
        if (type == 'P')
            return "parse " + keyword(body.c_str() + std::string(body.c_str()).size() + 1);
        bind = bind || type == 'B';
        describe = describe || type == 'D';
        close = close || type == 'C';
        p += 1 + length;
    }
    return bind ? "execute prepared" : describe ? "describe" : close ? "close statement" : "other";
}

// "name(fd, args) = result ...": false for anything else (signals, exits).
bool parseCall(const std::string& line, std::string& name, int& fd, std::string& args, long& result)
{
    const size_t open = line.find('(');
    // Searched from the end, because the result follows the last ") = ". From `sendto(7, "\x51",
    // 1, 0, NULL, 0) = 1` come fd 7, the arguments after the 7, and result 1.
    const size_t equals = line.rfind(") = ");
    if (open == std::string::npos || open == 0 || equals == std::string::npos || equals < open)
        return false;
    name = line.substr(0, open);
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    }
    char* end = nullptr;
    fd = static_cast<int>(std::strtol(line.c_str() + open + 1, &end, 10));
    // No number after the bracket means that the call does not start with a descriptor, as with
    // socket(AF_INET, ...).
    if (end == line.c_str() + open + 1)
        return false;
    args = line.substr(end - line.c_str(), equals - (end - line.c_str()));
    result = std::strtol(line.c_str() + equals + 4, nullptr, 10);
    return true;
}

// One followed connection, which is either idle or waiting for the answer to what `sent` has
// gathered. `phase` points into readTrace's map, whose elements stay in place when others are
// added.
struct Connection
{
    bool awaiting = false; // sent, no answer yet
    std::string sent;
    PhaseTraffic* phase = nullptr;
};

} // namespace

// The send fails, as -1 is no descriptor, but strace still records it with the name. Using a name
// again adds to the same phase.
void traceMarker(const std::string& name)
{
    ::sendto(-1, name.data(), name.size(), 0, nullptr, 0);
}

bool isTransactionControl(const std::string& kind)
{
    static const std::set<std::string> control{"BEGIN",   "COMMIT", "ROLLBACK", "SAVEPOINT",
                                               "RELEASE", "START",  "END"};
    // "parse BEGIN" counts like "BEGIN". Only the first word is compared, so "SET TRANSACTION" is
    // not transaction control here. Upper case is needed because keyword() keeps the spelling of
    // the SQL.
    std::string word = kind.rfind("parse ", 0) == 0 ? kind.substr(6) : kind;
    word = word.substr(0, word.find(' '));
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return control.count(word) > 0;
}

std::map<std::string, PhaseTraffic> readTrace(const std::string& file, int port)
{
    const std::string portText = "htons(" + std::to_string(port) + ")";

    std::map<std::string, PhaseTraffic> phases;
    PhaseTraffic* phase = nullptr;
    std::map<int, Connection> server;              // the server's connections by descriptor
    std::map<std::string, std::string> unfinished; // by thread
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::string pid;
        const size_t digits = line.find_first_not_of("0123456789");
        if (digits > 0 && digits != std::string::npos && line[digits] == ' ') {
            pid = line.substr(0, digits);
            line.erase(0, line.find_first_not_of(' ', digits));
        }
        const size_t cut = line.find(" <unfinished ...>");
        if (cut != std::string::npos) {
            // Kept until the same thread's "resumed>" line, whose remainder (8 is the length of
            // that word) completes the call. A split call is therefore handled where it ends, when
            // its result is known.
            unfinished[pid] = line.substr(0, cut);
            continue;
        }
        if (line.rfind("<... ", 0) == 0) {
            const size_t resumed = line.find("resumed>");
            if (resumed == std::string::npos)
                continue;
            line = unfinished[pid] + line.substr(resumed + 8);
        }
        std::string name, args;
        int fd = 0;
        long result = 0;
        if (!parseCall(line, name, fd, args, result))
            continue;
        // Tested ahead of the result, since a marker's send has itself failed.
        if (fd < 0 && name == "sendto") {
            phase = &phases[firstString(args)];
            continue;
        }
        if (!phase)
            continue;
        if (name == "connect") {
            // Descriptor numbers are reused, so an earlier connection under this number must be
            // forgotten even when the new one goes elsewhere. The result is not looked at: a
            // non-blocking connect reports -1 while it is still in progress.
            server.erase(fd);
            if (args.find(portText) != std::string::npos) {
                server[fd] = Connection{};
                ++phase->logins;
            }
            continue;
        }
        const auto it = server.find(fd);
        // A failed call, or a receive that would block or finds the end of the stream, moves no
        // data and leaves the connection waiting.
        if (it == server.end() || result <= 0)
            continue;
        Connection& connection = it->second;
        if (name == "sendto" || name == "sendmsg" || name == "write") {
            if (!connection.awaiting) {
                connection.awaiting = true;
                connection.sent.clear();
                // The phase is fixed by the first send, so an answer that arrives after the next
                // marker still counts where its request began.
                connection.phase = phase;
            }
            connection.sent += firstString(args);
        } else if ((name == "recvfrom" || name == "recvmsg" || name == "read") &&
                   connection.awaiting) {
            // The first receive with data ends the trip. Send, send, receive, receive is one round
            // trip, as the second receive finds nothing awaited.
            connection.awaiting = false;
            ++connection.phase->roundTrips;
            ++connection.phase->kinds[kindOf(connection.sent)];
        }
    }
    return phases;
}
