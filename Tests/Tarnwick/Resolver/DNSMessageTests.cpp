/*
 * Checks the DNS wire format without a network: the bytes that buildDnsQuery writes, what
 * parseDnsReply makes of hand-built datagrams, and the server address that dnsServerSetting reads
 * from the environment. Small helpers put a message together as byte vectors joined with +, in
 * wire order: header, question, then records. Records name their owner by an offset into the whole
 * message, so a change to the length of the header or question moves the targets of those
 * pointers.
 */
#include "DNSClientFTP.h"
#include "DNSMessage.h"
#include "TestScopes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using FBytes = std::vector<uint8>;

FBytes toBytes(const TArray<uint8>& Array) { return FBytes(Array.GetData(), Array.GetData() + Array.Num()); }

TArray<uint8> toArray(const FBytes& Bytes)
{
    return TArray<uint8>(Bytes.data(), static_cast<int32>(Bytes.size()));
}

FBytes operator+(FBytes A, const FBytes& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// The two bytes differ, so an ID read in the wrong byte order does not match.
constexpr uint16 Id = 0xBEEF;

FBytes header(uint16 Flags, uint16 Questions, uint16 Answers, uint16 Authority = 0, uint16 Additional = 0)
{
    // DNS fields are big-endian: 0x8180 becomes 0x81, 0x80.
    auto Be = [](uint16 V) { return FBytes{static_cast<uint8>(V >> 8), static_cast<uint8>(V & 0xFF)}; };
    return Be(Id) + Be(Flags) + Be(Questions) + Be(Answers) + Be(Authority) + Be(Additional);
}

// The question for a.bc; its name starts at offset 12 and "bc" at offset 14.
const FBytes Question = {0x01, 'a', 0x02, 'b', 'c', 0x00, 0x00, 0x01, 0x00, 0x01};

// An answer record named by a pointer to Offset.
FBytes record(uint16 Offset, uint16 Type, const FBytes& Data)
{
    // The two top bits set mark a compression pointer, so offset 12 is written as C0 0C. Class is
    // 1 and the time to live 0x0E10, 3600 seconds. Type and data length fill only their low byte,
    // so both must stay below 256.
    return FBytes{static_cast<uint8>(0xC0 | (Offset >> 8)), static_cast<uint8>(Offset & 0xFF),
                  0x00, static_cast<uint8>(Type), 0x00, 0x01, 0x00, 0x00, 0x0E, 0x10,
                  0x00, static_cast<uint8>(Data.size())} +
           Data;
}
FBytes aRecord(uint8 A, uint8 B, uint8 C, uint8 D) { return record(12, 1, {A, B, C, D}); }

constexpr uint16 Answer = 0x8180; // response, recursion desired and available, no error

struct FReplyCase
{
    const char* What;
    FBytes Datagram;
    // The expected return value. True with an empty Address means a reply to this query that
    // yields no usable address.
    bool bIsReply;
    const char* Address;
};
} // namespace

TEST(DNSMessageTests, QueryForTwoLabels)
{
    // ID 0x1234, flags 0x0100 for recursion desired, one question, then length-prefixed labels,
    // the root's zero byte, type A and class IN.
    const FBytes Expected = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x01, 0x61, 0x02, 0x62, 0x63, 0x00, 0x00, 0x01, 0x00, 0x01};
    EXPECT_EQ(toBytes(buildDnsQuery(0x1234, TEXT("a.bc"))), Expected);
    // A trailing dot and a doubled dot both produce empty labels, which must be dropped: a zero
    // length byte in mid-name would end the name early.
    EXPECT_EQ(toBytes(buildDnsQuery(0x1234, TEXT("a.bc."))), Expected);
    EXPECT_EQ(toBytes(buildDnsQuery(0x1234, TEXT("a..bc"))), Expected);
}

TEST(DNSMessageTests, QueryLabelsAreUtf8)
{
    const FBytes Query = toBytes(buildDnsQuery(0, TEXT("\u00e9.x")));
    // Cuts off the 12-byte header and the 4 bytes of type and class, leaving the name. The length
    // byte counts UTF-8 bytes, so the single character é has length 2.
    EXPECT_EQ(FBytes(Query.begin() + 12, Query.end() - 4), (FBytes{0x02, 0xC3, 0xA9, 0x01, 'x', 0x00}));
}

TEST(DNSMessageTests, Replies)
{
    const FBytes OneA = header(Answer, 1, 1) + Question + aRecord(10, 0, 0, 1);
    // www.bc as the alias's target: its "bc" is a pointer to the question's.
    const FBytes Alias = record(12, 5, {0x03, 'w', 'w', 'w', 0xC0, 0x0E});
    const uint16 AliasTarget = 12 + static_cast<uint16>(Question.size()) + 12;
    // An EDNS OPT record: root name, type 41, and no data.
    const FBytes Optional = {0x00, 0x00, 0x29, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

    const FReplyCase Cases[] = {
        {"one A record", OneA, true, "10.0.0.1"},
        {"several A records: the last", header(Answer, 1, 3) + Question + aRecord(10, 0, 0, 1) + aRecord(10, 0, 0, 2) +
                                            aRecord(192, 168, 255, 254),
         true, "192.168.255.254"},
        {"alias, then the A record of its target",
         header(Answer, 1, 2) + Question + Alias + record(AliasTarget, 1, {1, 2, 3, 4}), true, "1.2.3.4"},
        {"answer name written out in full",
         header(Answer, 1, 1) + Question + FBytes{0x01, 'a', 0x02, 'b', 'c', 0x00, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 1,
                                                  0x00, 0x04, 9, 8, 7, 6},
         true, "9.8.7.6"},
        {"additional record after the answer", header(Answer, 1, 1, 0, 1) + Question + aRecord(10, 0, 0, 1) + Optional,
         true, "10.0.0.1"},
        {"A record of another class", header(Answer, 1, 1) + Question + FBytes{0xC0, 0x0C, 0, 1, 0, 3, 0, 0, 0, 1, 0, 4, 1, 1, 1, 1},
         true, ""},
        {"only an IPv6 record",
         header(Answer, 1, 1) + Question + record(12, 28, FBytes(16, 0x20)), true, ""},
        {"name does not exist", header(0x8183, 1, 0, 1) + Question + record(14, 6, FBytes(22, 0x01)), true, ""},
        {"server failure with an A record", header(0x8182, 1, 1) + Question + aRecord(10, 0, 0, 1), true, ""},
        {"no answer", header(Answer, 1, 0) + Question, true, ""},
        {"fewer answers than counted", header(Answer, 1, 2) + Question + aRecord(10, 0, 0, 1), true, ""},
        {"pointer that points forward", header(Answer, 1, 1) + Question + record(200, 1, {1, 2, 3, 4}), true, ""},
        {"reserved label type", header(Answer, 1, 1) + FBytes{0x41, 'a', 0x00, 0, 1, 0, 1} + aRecord(10, 0, 0, 1), true,
         ""},
        {"header cut short", FBytes{0xBE, 0xEF, 0x81, 0x80, 0x00}, true, ""},
        {"wrong ID", FBytes{0xBE, 0xEE} + FBytes(OneA.begin() + 2, OneA.end()), false, ""},
        {"a query, not a response", header(0x0100, 1, 1) + Question + aRecord(10, 0, 0, 1), false, ""},
        {"too short to carry an ID and flags", FBytes{0xBE, 0xEF}, false, ""},
        {"empty", FBytes{}, false, ""},
    };
    for (const FReplyCase& Case : Cases)
    {
        // Starts non-empty to show that the parser clears it, even for datagrams it rejects.
        FString Address = TEXT("unchanged");
        EXPECT_EQ(parseDnsReply(toArray(Case.Datagram), Id, Address), Case.bIsReply) << Case.What;
        EXPECT_EQ(Address.ToUtf8(), std::string(Case.Address)) << Case.What;
    }
}

TEST(DNSMessageTests, EveryCutOfAnAnswerIsEmpty)
{
    const FBytes OneA = header(Answer, 1, 1) + Question + aRecord(10, 0, 0, 1);
    // Three bytes are the shortest cut that holds the ID and the flag byte with the response bit,
    // so from there on it counts as a reply. The full message is 38 bytes, so the cuts run from 3
    // to 37.
    for (size_t Length = 3; Length < OneA.size(); ++Length)
    {
        FString Address;
        EXPECT_TRUE(parseDnsReply(toArray(FBytes(OneA.begin(), OneA.begin() + Length)), Id, Address)) << Length;
        EXPECT_TRUE(Address.IsEmpty()) << Length;
    }
}

TEST(DNSMessageTests, ServerSettingComesFromTheEnvironment)
{
    {
        // The inner block ends this scope before the next one changes the same variable.
        const FEnvironmentScope Unset("TARNWICK_DNS_SERVER", std::nullopt);
        EXPECT_EQ(dnsServerSetting().ToUtf8(), "8.8.8.8");
    }
    const FEnvironmentScope Set("TARNWICK_DNS_SERVER", "127.0.0.1");
    EXPECT_EQ(dnsServerSetting().ToUtf8(), "127.0.0.1");
}
