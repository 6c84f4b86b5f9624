/*
 * Feeds hand-written reply bytes to the reply framing code and compares the length it answers with
 * the expected one, where 0 means that more bytes are needed. The first table runs through both
 * completeReplyLength and a FReplyFramer that is given growing prefixes, so the two have to agree.
 * The second table first lets a framer find a reply unfinished, then calls awaitRestAfter and
 * checks where the leftover lines of that reply end.
 */
#include "FTPReplyParsing.h"
#include "TestScopes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct FFramingCase
{
    const char* Name;
    std::string Bytes;
    // Bytes of the first complete reply; 0 while it is incomplete.
    int32 Expected;
};

// Test names carry the case's name; so does gtest's print of the parameter.
void PrintTo(const FFramingCase& Case, std::ostream* Out) { *Out << Case.Name; }

int32 framed(const std::string& Bytes)
{
    return completeReplyLength(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()));
}

class ReplyFraming : public testing::TestWithParam<FFramingCase>
{
};
} // namespace

TEST_P(ReplyFraming, FindsTheEndOfTheFirstReply) { EXPECT_EQ(framed(GetParam().Bytes), GetParam().Expected); }

// The same bytes arriving one at a time are framed alike, and framing stops at the first reply.
TEST_P(ReplyFraming, FindsTheSameEndWhenTheBytesComeOneByOne)
{
    const std::string& Bytes = GetParam().Bytes;
    FReplyFramer Framer;
    int32 Found = 0;
    // Each call passes the whole prefix again, not just the new byte, starting with an empty one.
    // One framer serves all calls, so whatever it keeps between them must still fit the longer
    // prefix. For "TwoRepliesGlued" the loop stops at 13 bytes, before the second reply is seen.
    for (size_t Count = 0; Count <= Bytes.size(); ++Count)
    {
        Found = Framer.completeLength(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Count));
        if (Found)
            break;
    }
    EXPECT_EQ(Found, GetParam().Expected);
}

// Lengths count bytes and include the line ends. In "MultiLineEndsOnlyAtItsOwnCode" the lines take
// 7, 11 and 9 bytes, so the reply ends at 27 and not at 18, after the line with the other code.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyFraming,
    testing::Values(FFramingCase{"Empty", "", 0}, FFramingCase{"OneLine", "220 ready\r\n", 11},
                    FFramingCase{"LineWithoutEnd", "220 ready", 0},
                    FFramingCase{"CarriageReturnOnly", "220 ready\r", 0},
                    FFramingCase{"BareLineFeedEndsNothing", "220 ready\n", 0},
                    FFramingCase{"TwoRepliesGlued", "150 opening\r\n226 done\r\n", 13},
                    FFramingCase{"MultiLine", "230-Hello\r\n230-more\r\n230 in\r\n", 29},
                    FFramingCase{"MultiLineIncomplete", "230-Hello\r\n230-more\r\n", 0},
                    FFramingCase{"MultiLineLastLineCutOff", "230-Hello\r\n230 in", 0},
                    FFramingCase{"MultiLineWithInnerLinesOfAnyForm", "211-Features:\r\n MDTM\r\n211x\r\n211 End\r\n",
                                 37},
                    FFramingCase{"MultiLineEndsOnlyAtItsOwnCode", "230-a\r\n220 other\r\n230 end\r\n", 27},
                    FFramingCase{"MultiLineThenNextReply", "220-a\r\n220 b\r\n331 next\r\n", 14},
                    FFramingCase{"CodeWithoutBlankEndsNoMultiLine", "230-a\r\n230\r\n230 end\r\n", 21},
                    FFramingCase{"NoCodeIsOneLine", "hello\r\n331 x\r\n", 7}, FFramingCase{"ShortLine", "2\r\n", 3},
                    FFramingCase{"UTF8Text", "257 \"/\xC3\xA4\" created\r\n", 19}),
    FCaseName());

namespace
{
struct FAwaitedRestCase
{
    const char* Name;
    std::string Bytes;
    // The start of Bytes that was answered as an unfinished reply.
    int32 Answered;
    // Where the awaited rest ends; 0 while it goes on.
    int32 Expected;
};

void PrintTo(const FAwaitedRestCase& Case, std::ostream* Out) { *Out << Case.Name; }

class AwaitedRest : public testing::TestWithParam<FAwaitedRestCase>
{
};
} // namespace

TEST_P(AwaitedRest, EndsAtItsOwnLastLineOrBeforeALineWithAnotherCode)
{
    const FAwaitedRestCase& Case = GetParam();
    const uint8* const Bytes = reinterpret_cast<const uint8*>(Case.Bytes.data());
    FReplyFramer Framer;
    // The framer has to see this start as unfinished before awaitRestAfter may be told that it was
    // answered.
    ASSERT_EQ(Framer.completeLength(Bytes, Case.Answered), 0);
    Framer.awaitRestAfter(Case.Answered);
    EXPECT_EQ(Framer.completeLength(Bytes, static_cast<int32>(Case.Bytes.size())), Case.Expected);
}

// Expected counts from the start of Bytes, not from Answered. In "NextReply" the line with another
// code starts right at byte 11, so the rest is empty and ends where it began; in
// "PaddedInnerLineThenNextReply" the padded line adds 12 bytes and the end moves to 23.
INSTANTIATE_TEST_SUITE_P(
    Cases, AwaitedRest,
    testing::Values(FAwaitedRestCase{"NextReply", "211-start\r\n200 ok\r\n", 11, 11},
                    FAwaitedRestCase{"OwnLastLine", "211-start\r\n more\r\n211 end\r\n", 11, 27},
                    FAwaitedRestCase{"PaddedInnerLineThenNextReply", "211-start\r\n 200 inner\r\n200 ok\r\n", 11, 23},
                    FAwaitedRestCase{"AnotherCodeWithDashIsAnInnerLine", "211-start\r\n200-x\r\n211 end\r\n", 11, 27},
                    FAwaitedRestCase{"LinesAnsweredAlreadyArePartOfIt", "211-start\r\n200 ok\r\n211 end\r\n", 19, 28},
                    FAwaitedRestCase{"NextReplyNotYetWhole", "211-start\r\n200 o", 11, 0}),
    FCaseName());
