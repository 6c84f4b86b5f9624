/*
 * Runs the shared session check against a vsftpd server over a temporary directory, for the same
 * cases as the other server, and skips where vsftpd cannot run.
 */
#include "SessionChecks.h"

#include <gtest/gtest.h>

class VsftpdSession : public testing::TestWithParam<FSessionCase>
{
};

TEST_P(VsftpdSession, ConnectsRunsACommandAndDisconnects)
{
    SKIP_UNLESS_VSFTPD_CAN_RUN();
    FTemporaryDirectory Root;
    FVsftpdServer Server({.Family = GetParam().Family, .Root = Root.path()});
    ASSERT_TRUE(Server.isRunning()) << Server.error();

    checkSession({Server.host(), Server.port(), FVsftpdServer::user(), FVsftpdServer::password()},
                 GetParam().TellServerToUseUTF8);
}

INSTANTIATE_TEST_SUITE_P(Cases, VsftpdSession, SESSION_CASES);
