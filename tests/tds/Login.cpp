#include "Login.h"

#include "Tokens.h"

#include <QList>
#include <QPair>

int encryptionOffset(const QByteArray& payload)
{
    Reader in(payload);
    for (int token; (token = in.u8()) != 0xff;) {
        const int offset = (in.u8() << 8) | in.u8();
        const int length = (in.u8() << 8) | in.u8();
        if (token == 0x01 && length >= 1 && offset < payload.size())
            return offset;
    }
    return -1;
}

int clientEncryption(const QByteArray& payload)
{
    const int offset = encryptionOffset(payload);
    return offset < 0 ? int(EncryptNotSupported) : static_cast<unsigned char>(payload.at(offset));
}

QByteArray preLoginAnswer(int encryption)
{
    // The explicit length 6 matters: without it the array would end at the first NUL, after one
    // byte.
    const QList<QPair<int, QByteArray>> options{
        {0x00, QByteArray("\x0f\x00\x07\xd0\x00\x00", 6)},
        {0x01, QByteArray(1, char(encryption))},
        {0x02, QByteArray(1, '\0')},
        {0x03, QByteArray()},
        {0x04, QByteArray(1, '\0')},
    };
    Writer table;
    QByteArray data;
    // Each table entry takes 5 bytes and the terminator 1, so with five options the data starts at
    // 26. The six version bytes then put the encryption byte at 32.
    const int dataStart = int(options.size()) * 5 + 1;
    for (const auto& [token, value] : options) {
        table.u8(token).u16be(dataStart + int(data.size())).u16be(int(value.size()));
        data += value;
    }
    table.u8(0xff).bytes(data);
    return table.data();
}

Login parseLogin(const QByteArray& payload)
{
    Reader in(payload);
    Login login;
    in.seek(4);
    login.tdsVersion = in.u32();
    login.packetSize = int(in.u32());
    // Lengths count UTF-16 units, hence the doubling. Each call seeks afresh, so fields can be
    // read in any order.
    auto field = [&](int at) {
        in.seek(at);
        const int offset = in.u16();
        const int length = in.u16();
        in.seek(offset);
        return in.bytes(length * 2);
    };
    login.user = fromUtf16(field(40));
    QByteArray password = field(44);
    // Undoes the client's scrambling in reverse order, XOR first and then the nibble swap: 0xb1
    // becomes 0x14, then 0x41, the letter A. The unsigned type keeps the right shift from dragging
    // in sign bits.
    for (char& byte : password) {
        const auto b = static_cast<unsigned char>(byte ^ 0xa5);
        byte = static_cast<char>(((b << 4) | (b >> 4)) & 0xff);
    }
    login.password = fromUtf16(password);
    // Qt's ODBC plugin hands FreeTDS the password with its terminating NUL, which then travels
    // in the login; taken as the end of the password.
    while (login.password.endsWith(QChar(0)))
        login.password.chop(1);
    login.database = fromUtf16(field(68));
    if (login.database.isEmpty())
        login.database = QStringLiteral("A01");
    // Also catches 0 and values above the int range, which the cast has made negative.
    if (login.packetSize < 512 || login.packetSize > 32767)
        login.packetSize = 4096;
    return login;
}

QByteArray loginAnswer(const Login& login)
{
    Writer out;
    Token::envChange(out, 1, login.database, QStringLiteral("master"));
    Token::message(out, 5701, 0,
                   QStringLiteral("Changed database context to '%1'.").arg(login.database));
    Token::collationChange(out);
    Token::envChange(out, 2, QStringLiteral("us_english"), QString());
    Token::message(out, 5703, 0, QStringLiteral("Changed language setting to us_english."));
    // A client asking for a newer version is answered with 0x74000004; an older one gets its own
    // version back.
    const std::uint32_t version = login.tdsVersion > 0x74000004 ? 0x74000004 : login.tdsVersion;
    Token::loginAck(out, version);
    Token::envChange(out, 4, QString::number(login.packetSize), QString::number(login.packetSize));
    Token::done(out, Token::Done, 0, 0);
    return out.data();
}

QByteArray loginRefusal(const Login& login)
{
    Writer out;
    Token::message(out, 18456, 14, QStringLiteral("Login failed for user '%1'.").arg(login.user));
    Token::done(out, Token::Done, Token::Error, 0);
    return out.data();
}
