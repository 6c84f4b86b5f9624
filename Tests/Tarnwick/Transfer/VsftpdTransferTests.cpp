/*
 * Runs the four shared transfer checks against a vsftpd server started afresh for each test, once
 * over IPv4 and once over IPv6.
 */
#include "TransferChecks.h"

#include <gtest/gtest.h>

using VsftpdTransfer = VsftpdServerTest;

TEST_P(VsftpdTransfer, Listings) { checkListings(server()); }
TEST_P(VsftpdTransfer, RoundTrips) { checkRoundTrips(server()); }
TEST_P(VsftpdTransfer, ResumeAndAppend) { checkResumeAndAppend(server()); }
TEST_P(VsftpdTransfer, DirectoryCommands) { checkDirectoryCommands(server()); }

INSTANTIATE_TEST_SUITE_P(Cases, VsftpdTransfer, TRANSFER_CASES);
