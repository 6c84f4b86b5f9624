/*
 * Logs the client target in and out and builds the entries that a test expects of a transfer. The
 * two session calls note how many entries the recorder holds before they act, then pump game
 * frames and judge only what was added since. Expected entries come from the recorder's own
 * formatters, so they can be compared with recorded ones as plain strings.
 */
#include "ClientSession.h"

#include "TarnwickBPLibrary.h"

#include <algorithm>
#include <gmock/gmock.h>

using FRecorder = FClientEventRecorder;

namespace
{
bool isLoopReport(const std::string& Entry)
{
    return Entry.rfind("download more ", 0) == 0 || Entry.rfind("upload more ", 0) == 0;
}
} // namespace

void connectClient(FRecorder& Events, const std::string& Host, int Port, const std::string& User,
                   const std::string& Password)
{
    const size_t Start = Events.entries().size();
    UTarnwickBPLibrary::connectToFTP_Server(FString(Host), Port, FString(User), FString(Password), true, false);
    // A timeout returns from this function here, so the entry at Start is read only once it
    // exists.
    ASSERT_TRUE(Events.waitForEntries(Start + 1));
    ASSERT_THAT(Events.entries()[Start], testing::StartsWith(FRecorder::connection(true, 230, "230")));
}

void disconnectClient(FRecorder& Events)
{
    const size_t Start = Events.entries().size();
    UTarnwickBPLibrary::disconnectFTP_Server();
    // The search begins at Start because an earlier disconnect leaves the same text; other events
    // may come before the match.
    EXPECT_TRUE(pumpUntil(
        [&] {
            const auto& All = Events.entries();
            return std::find(All.begin() + static_cast<std::ptrdiff_t>(Start), All.end(),
                             FRecorder::status(false, 0, "FTP connection closed.")) != All.end();
        },
        20));
}

std::vector<std::string> entriesWithoutLoopReports(const FRecorder& Events, size_t Start)
{
    const auto& All = Events.entries();
    std::vector<std::string> Kept;
    for (size_t Index = Start; Index < All.size(); ++Index)
    {
        // A loop report is the node's OnProgress followed by the client's event with end false.
        const bool NodeHalf = All[Index].rfind("OnProgress ", 0) == 0 && Index + 1 < All.size() && isLoopReport(All[Index + 1]);
        // Of "OnProgress", "download more", "OnSuccess" only the last is kept, while an
        // "OnProgress" followed by "OnSuccess" stays.
        if (!NodeHalf && !isLoopReport(All[Index]))
            Kept.push_back(All[Index]);
    }
    return Kept;
}

float megabytes(size_t Bytes) { return static_cast<float>(Bytes) / 1048576.0f; }

std::vector<std::string> successReports(const char* Event, size_t Bytes)
{
    const float Sent = megabytes(Bytes);
    const std::string ClientEvent = std::string(Event) == "download" ? FRecorder::download(true, 0, Sent, 100, 0)
                                                                     : FRecorder::upload(true, 0, Sent, 100, 0);
    // In order of arrival; for 1048576 bytes Sent is 1, with 0 left and 100 percent.
    return {FRecorder::transferPin("OnProgress", "", 0, Sent, 100, 0),
            FRecorder::transferPin("OnSuccess", "", 0, Sent, 100, 0), ClientEvent};
}

std::string patternBytes(size_t Count, unsigned Seed)
{
    std::string Bytes(Count, '\0');
    uint32_t State = Seed * 2654435761u + 1;
    for (char& Byte : Bytes)
    {
        State = State * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        Byte = static_cast<char>(State >> 24);
    }
    return Bytes;
}
