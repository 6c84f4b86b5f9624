#pragma once

#include "TarnwickTypes.h"
#include "ClientSession.h"
#include "FtpServerFixtures.h"
#include "ScriptedFtpSession.h"

#include <map>
#include <string>
#include <vector>

class UFTP_DownloadDirAsyncNode;

// Starts a directory download through its node, with its three pins recorded.
UFTP_DownloadDirAsyncNode* startDirectoryDownload(FClientEventRecorder& Events, const std::string& ServerDirectory,
                                                  const std::string& LocalDirectory,
                                                  EFTP_ClientDirectoryType DirectoryType, bool Subdirectories);
// The directory node's reports from Start on, without those that a file's receive loop makes once a second
// (their number depends on the machine's speed).
std::vector<std::string> directoryReports(const FClientEventRecorder& Events, size_t Start);
// Runs game frames until the directory node's OnFinish has come after Start.
bool waitForDirectoryFinish(const FClientEventRecorder& Events, size_t Start, double TimeoutSeconds = 60);
// What the file loop reports after the walk when it has processed the files in Order (server paths) of Total:
// one OnFileProgress per file with the count and percent reached, then the end reports with Result, the first
// naming Current (by default the last of Order).
std::vector<std::string> fileLoopReports(const std::vector<std::string>& Order, int Total,
                                         const std::string& Result = std::string(),
                                         const std::string& Current = std::string());

// A directory on disk, every entry below it by its path relative to it: a file's bytes, or "<dir>".
std::map<std::string, std::string> treeOf(const std::string& Directory);

// The checks against one real server; each connects, downloads, compares both sides and disconnects.
void checkTreeWithAndWithoutSubdirectories(const FServerUnderTest& Server);
void checkSecondRunContinuesPartialAndKeepsComplete(const FServerUnderTest& Server);
void checkFailingFileEndsTheJob(const FServerUnderTest& Server);
// The server's current directory (an empty server path) into a local directory not yet made: names with
// blanks inside, at the start and at the end, and a subdirectory whose name begins with "-", come whole.
void checkExactNamesIntoANewDirectory(const FServerUnderTest& Server);
