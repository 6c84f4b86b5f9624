// The program as a user runs it: exit status and messages of bad scripts and bad command lines.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace
{
struct FRun
{
    int Status;
    std::string Output;
};

// Runs the program with Arguments (already quoted for the shell), its standard error joined to its output.
FRun runProgram(const std::string& Arguments)
{
    const std::string Command = "TARNWICK_LOG_QUIET=1 '" CORVANE_PROGRAM "' " + Arguments + " 2>&1";
    FILE* Pipe = popen(Command.c_str(), "r");
    std::string Output;
    char Buffer[4096];
    while (Pipe && fgets(Buffer, sizeof(Buffer), Pipe))
        Output += Buffer;
    const int Status = Pipe ? pclose(Pipe) : -1;
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Output};
}
} // namespace

TEST(ProgramTests, AScriptRunsAndABadLineEndsItWithStatusOne)
{
    const std::string Path = ::testing::TempDir() + "corvane-program-test.txt";
    {
        std::ofstream File(Path);
        File << "call TarnwickBPLibrary.getFTP_ClientTarget\n# then a typo\ncall TarnwickBPLibrary.conect\n";
    }
    const FRun Run = runProgram("'" + Path + "'");
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Output.find("  ReturnValue=client\n"), std::string::npos) << Run.Output;
    EXPECT_NE(Run.Output.find(Path + ":3: TarnwickBPLibrary has no script function \"conect\""), std::string::npos)
        << Run.Output;
    std::remove(Path.c_str());
}

TEST(ProgramTests, StatementsOnTheCommandLineRunInOrder)
{
    const FRun Good = runProgram("-projectdir=/tmp -e 'call TarnwickBPLibrary.getFTP_ClientTarget' "
                                 "-e 'call TarnwickBPLibrary.cancelFileTransfer'");
    EXPECT_EQ(Good.Status, 0) << Good.Output;
    EXPECT_LT(Good.Output.find("getFTP_ClientTarget"), Good.Output.find("cancelFileTransfer"));

    const FRun Bad = runProgram("-e 'call TarnwickBPLibrary.getFTP_ClientTarget' -e 'wait 0.1 client.nothing'");
    EXPECT_EQ(Bad.Status, 1);
    EXPECT_NE(Bad.Output.find("statement 2: client has no event \"nothing\""), std::string::npos) << Bad.Output;
}

TEST(ProgramTests, ABadCommandLineEndsWithStatusTwo)
{
    for (const char* Arguments : {"", "-e", "-verbose script.txt"})
    {
        SCOPED_TRACE(Arguments);
        const FRun Run = runProgram(Arguments);
        EXPECT_EQ(Run.Status, 2);
        EXPECT_NE(Run.Output.find("usage: Corvane [-projectdir=<dir>] [<script file> | -e <statement>]..."),
                  std::string::npos)
            << Run.Output;
    }
}
