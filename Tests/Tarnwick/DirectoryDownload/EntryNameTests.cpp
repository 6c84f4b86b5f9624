/*
 * Runs a table of listed names through namesEntryInsideDirectory and compares each answer with the
 * expected one, with no server or disk involved. A name passes only as a single entry of the
 * listed directory, since the directory download puts it into a local path.
 */
#include "FTPReplyParsing.h"

#include <gtest/gtest.h>

namespace
{
struct FNameCase
{
    const char* Name;
    // The expected answer: true for a name to keep, false for one to refuse.
    bool Inside;
};

class EntryName : public testing::TestWithParam<FNameCase>
{
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FNameCase. The quotes keep blanks at either end and the empty name visible in a failure message.
void PrintTo(const FNameCase& Case, std::ostream* Out) { *Out << '"' << Case.Name << '"'; }
} // namespace

TEST_P(EntryName, KeepsOnlyNamesInsideTheListedDirectory)
{
    EXPECT_EQ(namesEntryInsideDirectory(FString(GetParam().Name)), GetParam().Inside);
}

// Near pairs mark the limits: ".." is refused but "..hidden" and " .." are kept, and "C:x" is
// refused but "time 10:24" is kept, so neither dots nor a colon alone decide.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryName,
    testing::Values(FNameCase{"report 2022.pdf", true}, FNameCase{"..hidden", true}, FNameCase{"a..b", true},
                    FNameCase{".profile", true}, FNameCase{"...", true},
                    // A link's line keeps its arrow and target in the name.
                    FNameCase{"latest -> release-1.2", true}, FNameCase{"time 10:24", true},
                    // Blanks are part of a name, also around dots.
                    FNameCase{" lead.txt", true}, FNameCase{"tail.txt ", true}, FNameCase{"My  Photos", true},
                    FNameCase{" ", true}, FNameCase{" ..", true}, FNameCase{". ", true}, FNameCase{"-x", true},
                    FNameCase{"", false}, FNameCase{".", false}, FNameCase{"..", false},
                    // A path is no entry of the listed directory, wherever it leads.
                    FNameCase{"sub/x.bin", false}, FNameCase{"sub\\x.bin", false}, FNameCase{"./inner", false},
                    FNameCase{"latest -> sub/release", false}, FNameCase{"latest -> ../release", false},
                    FNameCase{"../up", false}, FNameCase{"a/../../up", false}, FNameCase{"a\\..\\..\\up", false},
                    FNameCase{"a/..", false}, FNameCase{"./", false}, FNameCase{"./.", false},
                    FNameCase{".\\.", false}, FNameCase{"name/", false}, FNameCase{"/etc/passwd", false},
                    FNameCase{"\\\\host\\share", false}, FNameCase{"\\x", false}, FNameCase{"C:x", false},
                    FNameCase{"c:\\x", false}));
