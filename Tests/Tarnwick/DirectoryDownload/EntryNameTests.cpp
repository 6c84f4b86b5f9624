#include "FTPReplyParsing.h"

#include <gtest/gtest.h>

namespace
{
struct FNameCase
{
    const char* Name;
    bool Inside;
};

class EntryName : public testing::TestWithParam<FNameCase>
{
};

void PrintTo(const FNameCase& Case, std::ostream* Out) { *Out << '"' << Case.Name << '"'; }
} // namespace

TEST_P(EntryName, KeepsOnlyNamesInsideTheListedDirectory)
{
    EXPECT_EQ(namesEntryInsideDirectory(FString(GetParam().Name)), GetParam().Inside);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryName,
    testing::Values(FNameCase{"report 2022.pdf", true}, FNameCase{"..hidden", true}, FNameCase{"a..b", true},
                    FNameCase{".profile", true}, FNameCase{"...", true},
                    // A link's line keeps its arrow and target in the name; a target below the directory stays.
                    FNameCase{"latest -> release-1.2", true}, FNameCase{"latest -> sub/release", true},
                    FNameCase{"time 10:24", true}, FNameCase{"./inner", true},
                    FNameCase{"", false}, FNameCase{".", false}, FNameCase{"..", false}, FNameCase{"../up", false},
                    FNameCase{"a/../../up", false}, FNameCase{"a\\..\\..\\up", false}, FNameCase{"a/..", false},
                    FNameCase{"latest -> ../release", true}, FNameCase{"./", false}, FNameCase{"./.", false},
                    FNameCase{".\\.", false}, FNameCase{"/etc/passwd", false}, FNameCase{"\\\\host\\share", false},
                    FNameCase{"\\x", false}, FNameCase{"C:x", false}, FNameCase{"c:\\x", false}));
