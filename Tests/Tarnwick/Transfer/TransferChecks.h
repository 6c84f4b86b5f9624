#pragma once

#include "ClientSession.h"
#include "FtpServerFixtures.h"
#include "ScriptedFtpSession.h"

// The checks of file transfers and directory commands against one real server. Each connects, runs its
// commands through the nodes and the static functions, compares the bytes on both sides, and disconnects.
void checkListings(const FServerUnderTest& Server);
void checkRoundTrips(const FServerUnderTest& Server);
void checkResumeAndAppend(const FServerUnderTest& Server);
void checkDirectoryCommands(const FServerUnderTest& Server);

