#pragma once

// Test fixtures that start a real server for each case, in the case's address family, serving a fresh
// directory; and the account and directory of such a server for checks that run against either.

#include "EngineTestSupport.h"
#include "FtpTestServers.h"
#include "TemporaryDirectory.h"
#include "TestScopes.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

// A real server under test: how to log in, and the directory on disk that it serves as the user's start
// directory (every server path in the checks is relative to it).
struct FServerUnderTest
{
    std::string Host;
    int Port = 0;
    std::string User;
    std::string Password;
    std::string Directory;
    // vsftpd answers a listing of a missing path with an empty listing; pyftpdlib refuses it.
    bool RefusesListingOfMissingPath = true;
};

struct FTransferCase
{
    const char* Name;
    ETestAddressFamily Family;
};

inline void PrintTo(const FTransferCase& Case, std::ostream* Out) { *Out << Case.Name; }

class PyftpdlibServerTest : public testing::TestWithParam<FTransferCase>
{
protected:
    void SetUp() override
    {
        startEngineForTests();
        Server = std::make_unique<FPyftpdlibServer>(FPyftpdlibOptions{.Family = GetParam().Family, .Root = Root.path()});
        ASSERT_TRUE(Server->isRunning()) << Server->error();
    }
    void TearDown() override { FIdleClientOnExit::leaveClientIdle(); }

    FServerUnderTest server() const
    {
        return {Server->host(), Server->port(), Server->user(), Server->password(), Root.path(), true};
    }

    FTemporaryDirectory Root;
    std::unique_ptr<FPyftpdlibServer> Server;
};

class VsftpdServerTest : public testing::TestWithParam<FTransferCase>
{
protected:
    void SetUp() override
    {
        SKIP_UNLESS_VSFTPD_CAN_RUN();
        startEngineForTests();
        Server = std::make_unique<FVsftpdServer>(FVsftpdOptions{.Family = GetParam().Family, .Root = Root.path()});
        ASSERT_TRUE(Server->isRunning()) << Server->error();
    }
    void TearDown() override { FIdleClientOnExit::leaveClientIdle(); }

    FServerUnderTest server() const
    {
        return {Server->host(), Server->port(), FVsftpdServer::user(), FVsftpdServer::password(), Root.path(), false};
    }

    FTemporaryDirectory Root;
    std::unique_ptr<FVsftpdServer> Server;
};

#define TRANSFER_CASES                                                                                             \
    testing::Values(FTransferCase{"IPv4", ETestAddressFamily::IPv4}, FTransferCase{"IPv6", ETestAddressFamily::IPv6}), \
        FCaseName()
