/*
 * Turns libpq's English reason for a failed connection into a Chinese explanation with advice. It
 * tests the reason against an ordered table of case-insensitive regular expressions, and the first
 * match gives the text, with the original reason appended as detail.
 */
#include "store/PgMessages.h"

#include <QRegularExpression>

namespace {

// Each pattern is a regular expression, so '|' separates alternatives and \"[^\"]*\" matches any
// quoted name.
struct Known {
    const char* pattern; // in libpq's or the server's English text
    const char* text;
};

// The first that matches wins: a missing password before a wrong one, the server's TLS rule before
// its other refusals.
const Known kKnown[] = {
    {"no password supplied", "服务器要求密码，但没有提供密码。请在“账本位置…”中填写密码。"},
    {"password authentication failed", "密码不对，或者服务器上没有这个用户。"},
    {"SSL was required|server does not support SSL", "连接要求加密（TLS），但服务器不提供加密连接。"},
    {"no encryption|SSL connection is required|requires SSL",
     "服务器只接受加密（TLS）连接。请在服务器上开启 TLS，或者询问管理服务器的人。"},
    {"Connection refused",
     "服务器拒绝连接：那台电脑上的 PostgreSQL 没有运行，或者端口不对，或者它不接受来自网络的连接。"},
    {"could not translate host name|Name or service not known|Temporary failure in name resolution|"
     "nodename nor servname",
     "找不到这个服务器：请检查服务器的名称或地址。"},
    {"database \"[^\"]*\" does not exist", "服务器上没有这个数据库：请检查数据库的名称。"},
    {"role \"[^\"]*\" does not exist", "服务器上没有这个用户：请检查用户名。"},
    {"timeout expired|timed out", "服务器没有回应：请检查网络和服务器的名称。"},
    {"No route to host|Network is unreachable", "连不上服务器所在的网络：请检查网络。"},
    {"no pg_hba.conf entry|pg_hba.conf rejects", "服务器不允许这台电脑用这个用户连接这个数据库。"},
};

} // namespace

QString connectionFailureText(const QString& why)
{
    for (const Known& known : kKnown) {
        // The pattern is compiled again on every call and every entry.
        const QRegularExpression pattern(QString::fromLatin1(known.pattern),
                                         QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(why).hasMatch())
            return QString::fromUtf8(known.text) + QStringLiteral("\n\n详细信息：") + why;
    }
    // A reason that matches nothing comes back unchanged, so a caller can compare the result with
    // its input to tell whether any entry matched.
    return why;
}
