#include "TransferChecks.h"

#include <gtest/gtest.h>

namespace
{
class PyftpdlibTransfer : public testing::TestWithParam<FTransferCase>
{
protected:
    void SetUp() override
    {
        startEngineForTests();
        Server = std::make_unique<FPyftpdlibServer>(FPyftpdlibOptions{.Family = GetParam().Family, .Root = Root.path()});
        ASSERT_TRUE(Server->isRunning()) << Server->error();
    }

    FServerUnderTest server() const
    {
        return {Server->host(), Server->port(), Server->user(), Server->password(), Root.path(), true};
    }

    FTemporaryDirectory Root;
    std::unique_ptr<FPyftpdlibServer> Server;
};
} // namespace

TEST_P(PyftpdlibTransfer, Listings) { checkListings(server()); }
TEST_P(PyftpdlibTransfer, RoundTrips) { checkRoundTrips(server()); }
TEST_P(PyftpdlibTransfer, ResumeAndAppend) { checkResumeAndAppend(server()); }
TEST_P(PyftpdlibTransfer, DirectoryCommands) { checkDirectoryCommands(server()); }

INSTANTIATE_TEST_SUITE_P(Cases, PyftpdlibTransfer, TRANSFER_CASES);
