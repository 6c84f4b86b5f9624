/*
 * Runs the shared session check against a local pyftpdlib server, once per address family with and
 * without UTF-8, over a temporary directory that outlives the server.
 */
#include "SessionChecks.h"

#include <gtest/gtest.h>

class PyftpdlibSession : public testing::TestWithParam<FSessionCase>
{
};

TEST_P(PyftpdlibSession, ConnectsRunsACommandAndDisconnects)
{
    FTemporaryDirectory Root;
    FPyftpdlibServer Server({.Family = GetParam().Family, .Root = Root.path()});
    ASSERT_TRUE(Server.isRunning()) << Server.error();

    checkSession({Server.host(), Server.port(), Server.user(), Server.password()}, GetParam().TellServerToUseUTF8);
}

INSTANTIATE_TEST_SUITE_P(Cases, PyftpdlibSession, SESSION_CASES);
