#include "TransferChecks.h"

#include <gtest/gtest.h>

namespace
{
class VsftpdTransfer : public testing::TestWithParam<FTransferCase>
{
protected:
    void SetUp() override
    {
        SKIP_UNLESS_VSFTPD_CAN_RUN();
        startEngineForTests();
        Server = std::make_unique<FVsftpdServer>(FVsftpdOptions{.Family = GetParam().Family, .Root = Root.path()});
        ASSERT_TRUE(Server->isRunning()) << Server->error();
    }

    FServerUnderTest server() const
    {
        return {Server->host(), Server->port(), FVsftpdServer::user(), FVsftpdServer::password(), Root.path(), false};
    }

    FTemporaryDirectory Root;
    std::unique_ptr<FVsftpdServer> Server;
};
} // namespace

TEST_P(VsftpdTransfer, Listings) { checkListings(server()); }
TEST_P(VsftpdTransfer, RoundTrips) { checkRoundTrips(server()); }
TEST_P(VsftpdTransfer, ResumeAndAppend) { checkResumeAndAppend(server()); }
TEST_P(VsftpdTransfer, DirectoryCommands) { checkDirectoryCommands(server()); }

INSTANTIATE_TEST_SUITE_P(Cases, VsftpdTransfer, TRANSFER_CASES);
