// The program: starts the engine with both modules and runs scripts through the reflected vocabulary.
//   Corvane [-projectdir=<dir>] [<script> | -e <statement>]...
//   Corvane --list [<Class>]
//   Corvane --help

#include "EngineLoop.h"
#include "Logging/LogMacros.h"
#include "Misc/Paths.h"
#include "ScriptRunner.h"
#include "ScriptStatement.h"
#include "ScriptVocabulary.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

// The sanitizer build checks for leaks itself, since the process ends without the exit handlers that would.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_LEAK_CHECK 1
#endif
#endif
#ifdef CORVANE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
struct FSource
{
    bool bFile;
    std::string Text;
};

const char* const UsageText = "usage: Corvane [-projectdir=<dir>] [<script file> | -e <statement>]...\n"
                              "       Corvane --list [<Class>]\n"
                              "       Corvane --help\n";

std::string environmentSetting(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value ? Value : "";
}

int usage(const std::string& Problem)
{
    std::cerr << "Corvane: " << Problem << "\n" << UsageText;
    return 2;
}

void printHelp()
{
    std::cout << UsageText << R"(
Runs statements through the reflected vocabulary: one a line in a script file (blank lines and lines
beginning with # are skipped), or one for each -e.
  call <Class>.<function> [<parameter>=<value> ...] [as <label>]
  activate <label>
  wait <seconds> <object>.<event> [<object>.<event> ...] [unless <object>.<event> ...]
Values: texts bare or in double quotes, numbers, true or false, enumerators by name, lists in brackets
([a, "b c"]), dates and times in UTC (2024-05-01T12:34:56); ${NAME} is the environment variable NAME.
Objects are "client" and the labels of nodes. A wait takes more than 0 and at most )"
              << static_cast<int>(ScriptWaitMaxSeconds) << R"( seconds.

  -projectdir=<dir>  the project directory, under which project-type paths are taken
  --list             the classes and enumerations that scripts can use
  --list <Class>     a class's script functions with their parameters, and its events
  --help             this text

Exit status: 0 when every statement ran, 1 when one failed, 2 for a bad command line.
)";
}

// Ends the process without static destructors: the worker lives until the process ends and may still be
// finishing a job (a disconnect waits a while after its reply).
[[noreturn]] void endProcess(int Status)
{
    std::cout.flush();
    std::cerr.flush();
#ifdef CORVANE_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(Status);
}
} // namespace

int main(int ArgumentCount, char** Arguments)
{
    std::vector<FSource> Sources;
    bool bList = false;
    std::string ListedClass;
    std::string ProjectDir;
    for (int Index = 1; Index < ArgumentCount; ++Index)
    {
        const std::string Argument = Arguments[Index];
        // Local paths of type E_gd are taken under the project directory.
        if (Argument.rfind("-projectdir=", 0) == 0)
            ProjectDir = Argument.substr(12);
        else if (Argument == "-e")
        {
            if (++Index == ArgumentCount)
                return usage("-e needs a statement");
            Sources.push_back({false, Arguments[Index]});
        }
        else if (Argument == "--help")
        {
            printHelp();
            return 0;
        }
        else if (Argument == "--list")
        {
            bList = true;
            if (Index + 1 < ArgumentCount && Arguments[Index + 1][0] != '-')
                ListedClass = Arguments[++Index];
        }
        else if (!Argument.empty() && Argument[0] == '-')
            return usage("unknown option " + Argument);
        else
        {
            if (const std::string Problem = scriptFileProblem(Argument); !Problem.empty())
                return usage("cannot read the script " + Argument + ": " + Problem);
            Sources.push_back({true, Argument});
        }
    }
    if (bList && !Sources.empty())
        return usage("--list runs no script");
    if (!bList && Sources.empty())
        return usage("nothing to run");
    // The engine reads no environment of its own; the program's settings go to it before it starts.
    if (ProjectDir.empty())
        ProjectDir = environmentSetting("CORVANE_PROJECT_DIR");
    if (!ProjectDir.empty())
        FPaths::setProjectDir(FString(ProjectDir));
    if (environmentSetting("TARNWICK_LOG_QUIET") == "1")
        setLogToStandardError(false);

    FEngineLoop::start({FString(TEXT("Tarnwick")), FString(TEXT("Corvane"))});
    int Status = 0;
    if (bList)
    {
        std::string Error;
        if (ListedClass.empty())
            printScriptVocabulary(std::cout);
        else if (!printScriptClass(std::cout, ListedClass, Error))
            Status = usage(Error);
    }
    else
    {
        FScriptRunner Runner(std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
        int Statement = 0;
        for (const FSource& Source : Sources)
        {
            const bool bOk = Source.bFile ? Runner.runFile(Source.Text)
                                          : Runner.runStatement(Source.Text, "statement " + std::to_string(++Statement));
            if (!bOk)
            {
                Status = 1;
                break;
            }
        }
    }
    FEngineLoop::shutdown();
    endProcess(Status);
}
