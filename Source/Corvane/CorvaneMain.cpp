// The program: starts the engine with both modules and runs scripts through the reflected vocabulary.
//   Corvane [-projectdir=<dir>] [<script> | -e <statement>]...

#include "EngineLoop.h"
#include "Logging/LogMacros.h"
#include "Misc/Paths.h"
#include "ScriptRunner.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct FSource
{
    bool bFile;
    std::string Text;
};

std::string environmentSetting(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value ? Value : "";
}

int usage(const std::string& Problem)
{
    std::cerr << "Corvane: " << Problem << "\n"
              << "usage: Corvane [-projectdir=<dir>] [<script file> | -e <statement>]...\n";
    return 2;
}
} // namespace

int main(int ArgumentCount, char** Arguments)
{
    std::vector<FSource> Sources;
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
        else if (!Argument.empty() && Argument[0] == '-')
            return usage("unknown option " + Argument);
        else
            Sources.push_back({true, Argument});
    }
    if (Sources.empty())
        return usage("nothing to run");
    // The engine reads no environment of its own; the program's settings go to it before it starts.
    if (ProjectDir.empty())
        ProjectDir = environmentSetting("CORVANE_PROJECT_DIR");
    if (!ProjectDir.empty())
        FPaths::setProjectDir(FString(ProjectDir));
    if (environmentSetting("TARNWICK_LOG_QUIET") == "1")
        setLogToStandardError(false);

    FEngineLoop::start({FString(TEXT("Tarnwick")), FString(TEXT("Corvane"))});
    bool bOk = true;
    {
        FScriptRunner Runner(std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
        int Statement = 0;
        for (const FSource& Source : Sources)
        {
            bOk = Source.bFile ? Runner.runFile(Source.Text)
                               : Runner.runStatement(Source.Text, "statement " + std::to_string(++Statement));
            if (!bOk)
                break;
        }
    }
    FEngineLoop::shutdown();
    // The worker lives until the process ends and may still be finishing a job (a disconnect waits a while
    // after its reply); the process ends without running static destructors underneath it.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(bOk ? 0 : 1);
}
