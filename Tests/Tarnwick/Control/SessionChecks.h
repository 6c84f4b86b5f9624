#pragma once

#include "FtpTestServers.h"
#include "TestScopes.h"

#include <ostream>
#include <string>

struct FFtpAccount
{
    std::string Host;
    int Port = 0;
    std::string User;
    std::string Password;
};

// One session against a real server, through the nodes: connect and log in (asking for UTF-8 or not), "PWD"
// as a raw command, disconnect; checks every report, its order and the log.
void checkSession(const FFtpAccount& Account, bool TellServerToUseUTF8);

// A session test's case: the server's address family and whether to ask for UTF-8.
struct FSessionCase
{
    const char* Name;
    ETestAddressFamily Family;
    bool TellServerToUseUTF8;
};

inline void PrintTo(const FSessionCase& Case, std::ostream* Out) { *Out << Case.Name; }

#define SESSION_CASES                                                                                                  \
    testing::Values(FSessionCase{"IPv4WithUtf8", ETestAddressFamily::IPv4, true},                                      \
                    FSessionCase{"IPv4WithoutUtf8", ETestAddressFamily::IPv4, false},                                  \
                    FSessionCase{"IPv6WithUtf8", ETestAddressFamily::IPv6, true},                                      \
                    FSessionCase{"IPv6WithoutUtf8", ETestAddressFamily::IPv6, false}),                                 \
        FCaseName()
