#include "Corvane.h"

// The application's primary module: the engine's default module, the project name and the build target name.
IMPLEMENT_MODULE(FDefaultModuleImpl, Corvane)

namespace
{
struct FCorvaneNames
{
    FCorvaneNames()
    {
        setInternalProjectName(TEXT("Corvane"));
        setTargetName(TEXT("Corvane"));
    }
};
const FCorvaneNames CorvaneNames;
} // namespace
