/*
 * Runs the shared directory-download checks through the parameterised fixture, once for each case
 * that TRANSFER_CASES yields. A test body only hands server() to its check, so the expectations
 * stay in the shared functions.
 */
#include "DirectoryDownloadChecks.h"

#include <gtest/gtest.h>

using VsftpdDirectoryDownload = VsftpdServerTest;

TEST_P(VsftpdDirectoryDownload, TreeWithAndWithoutSubdirectories) { checkTreeWithAndWithoutSubdirectories(server()); }
TEST_P(VsftpdDirectoryDownload, SecondRunContinuesPartialAndKeepsComplete)
{
    checkSecondRunContinuesPartialAndKeepsComplete(server());
}
TEST_P(VsftpdDirectoryDownload, FailingFileEndsTheJob) { checkFailingFileEndsTheJob(server()); }
TEST_P(VsftpdDirectoryDownload, ExactNamesIntoANewDirectory) { checkExactNamesIntoANewDirectory(server()); }

INSTANTIATE_TEST_SUITE_P(Cases, VsftpdDirectoryDownload, TRANSFER_CASES);
