#include "EngineTestSupport.h"
#include "TarnwickBPLibrary.h"
#include "TestScopes.h"

#include <string>

namespace
{
struct FResolveCase
{
    const char* Name;
    const char* Host;
    // What resolveHost answers. Where it differs from the host, the platform's lookup made it, which shows
    // that the host was not taken as a literal. Only names the machine knows without a DNS server appear here.
    const char* Expected;
};

// Test names carry the case's name; so does gtest's print of the parameter.
void PrintTo(const FResolveCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ResolveHost : public testing::TestWithParam<FResolveCase>
{
protected:
    void SetUp() override { startEngineForTests(); }
};
} // namespace

TEST_P(ResolveHost, AnswersLiteralsAsTheyCameAndLooksUpTheRest)
{
    const FString Answer = UTarnwickBPLibrary::clientTarget->resolveHost(FString(GetParam().Host));
    EXPECT_EQ(Answer.ToUtf8(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveHost,
                         testing::Values(
                             // Four dot-separated parts of 7 to 15 characters are a literal, valid or not.
                             FResolveCase{"ShortestIPv4", "1.2.3.4", "1.2.3.4"},
                             FResolveCase{"LongestIPv4", "255.255.255.255", "255.255.255.255"},
                             FResolveCase{"FourPartsThatAreNoAddress", "1.2.3.999", "1.2.3.999"},
                             FResolveCase{"EmptyPartsDropped", "1.2.3.4.", "1.2.3.4."},
                             // The platform reads these numerically: "0000000127" in octal is 87, "1.2.3" is 1.2.0.3.
                             FResolveCase{"FourPartsLongerThan15", "0000000127.0.0.1", "87.0.0.1"},
                             FResolveCase{"ThreeParts", "1.2.3", "1.2.0.3"}, FResolveCase{"IPv6", "fe80::1", "fe80::1"},
                             FResolveCase{"IPv6Unshortened", "0:0::1", "0:0::1"},
                             FResolveCase{"TwoColonPartsThatAreNoAddress", "a:b", "a:b"},
                             FResolveCase{"IPv4MappedIPv6", "::ffff:127.0.0.1", "::ffff:127.0.0.1"},
                             // One non-empty part: the platform's lookup answers it, in its own form.
                             FResolveCase{"IPv6LoopbackWithOnePart", "::0001", "::1"},
                             FResolveCase{"NameOfTheMachine", "localhost", "127.0.0.1"}),
                         FCaseName());
