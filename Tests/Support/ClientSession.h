#pragma once

// The client's side of a session through the client target, and what its transfers report.

#include "ClientEventRecorder.h"

#include <string>
#include <vector>

// Connects the client target (without asking for UTF-8) and waits for the connection event.
void connectClient(FClientEventRecorder& Events, const std::string& Host, int Port, const std::string& User,
                   const std::string& Password);
// Disconnects and waits for the "FTP connection closed." status event.
void disconnectClient(FClientEventRecorder& Events);
// The entries from Start on, without the reports that a transfer loop makes once a second (their number
// depends on the machine's speed).
std::vector<std::string> entriesWithoutLoopReports(const FClientEventRecorder& Events, size_t Start = 0);
// Bytes of a known pattern, different at every offset of a long run.
std::string patternBytes(size_t Count, unsigned Seed = 1);
// The figure "megabytes" of a byte count: binary megabytes.
float megabytes(size_t Bytes);
// What a node and the client's event see of a transfer of Bytes that went whole; Event is "download" or
// "upload".
std::vector<std::string> successReports(const char* Event, size_t Bytes);

// Records the node's three pins and answers it.
template <typename TNode>
TNode* watchedTransfer(FClientEventRecorder& Events, TNode* Node)
{
    Events.watchTransfer(Node->OnProgress, Node, "OnProgress");
    Events.watchTransfer(Node->OnSuccess, Node, "OnSuccess");
    Events.watchTransfer(Node->OnFail, Node, "OnFail");
    return Node;
}
