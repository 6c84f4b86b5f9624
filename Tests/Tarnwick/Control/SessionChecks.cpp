/*
 * Drives one FTP session through the async nodes and compares the recorded entries with the
 * expected ones by position. Connecting gives entries 0 and 1, the command entry 2, disconnecting
 * entries 3 and 4. Each wait names the running total, so a step starts only once the reports of
 * the step before it are in.
 */
#include "SessionChecks.h"

#include "ClientEventRecorder.h"
#include "LogRecorder.h"
#include "TarnwickAsyncNodes.h"

#include <gmock/gmock.h>

using testing::StartsWith;

void checkSession(const FFtpAccount& Account, bool TellServerToUseUTF8)
{
    startEngineForTests();
    FLogRecorder Log;
    FClientEventRecorder Events;

    UFTP_ConnectAsyncNode* Connect =
        UFTP_ConnectAsyncNode::connectToFTP_ServerAsyncNode(FString(Account.Host), Account.Port, FString(Account.User),
                                                            FString(Account.Password), true, TellServerToUseUTF8);
    Events.watch(Connect->OnSuccess, Connect, "OnSuccess");
    Events.watch(Connect->OnFail, Connect, "OnFail");
    Connect->Activate();
    ASSERT_TRUE(Events.waitForEntries(2));
    ASSERT_THAT(Events.entries()[0], StartsWith(FClientEventRecorder::connection(true, 230, "230")));
    // The login text differs between servers, so it is cut from the connection event and the pin
    // must repeat it.
    const std::string LoginReply = Events.entries()[0].substr(std::string("connection true 230 ").size());
    EXPECT_EQ(Events.entries()[1], FClientEventRecorder::pin("OnSuccess", LoginReply));
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> OPTS UTF8 ON\r\n")), TellServerToUseUTF8 ? 1 : 0);

    UFTP_CommandAsyncNode* Command = UFTP_CommandAsyncNode::sendFTP_CommandAsyncNode(TEXT("PWD"), FString());
    Events.watch(Command->OnFinish, Command, "OnFinish");
    Command->Activate();
    ASSERT_TRUE(Events.waitForEntries(3));
    EXPECT_THAT(Events.entries()[2], StartsWith("OnFinish 257 \""));

    UFTP_DisconnectAsyncNode* Disconnect = UFTP_DisconnectAsyncNode::disconnectFTP_ServerAsncNode();
    Events.watch(Disconnect->OnFinish, Disconnect, "OnFinish");
    Disconnect->Activate();
    ASSERT_TRUE(Events.waitForEntries(5));
    EXPECT_EQ(Events.entries()[3], FClientEventRecorder::status(false, 0, "FTP connection closed."));
    EXPECT_THAT(Events.entries()[4], StartsWith("OnFinish 221"));
    // Catches a surplus report, which the wait for five entries would let through.
    EXPECT_EQ(Events.entries().size(), 5u);

    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> PASS ********\r\n")), 1);
    // Masking the PASS line is not enough: the password may not show up in any other log line
    // either.
    EXPECT_FALSE(Log.anyContains(FString(Account.Password)));
    EXPECT_FALSE(Log.anyContains(TEXT("Dropped a reply")));
}
