// The rule on listed names: a name that it keeps, joined below a directory, names one entry of that directory,
// under the same name.
#include "FTPReplyParsing.h"
#include "Misc/Paths.h"

#include <cstdlib>

namespace
{
void requireOneEntryBelow(const FString& Directory, const FString& Path, const FString& Name)
{
    if (makeAbsolutePath(Path) != Directory + TEXT("/") + Name)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const FString Name = utf8ToString(reinterpret_cast<const char*>(Data), static_cast<int32>(Size));
    if (!namesEntryInsideDirectory(Name))
        return 0;
    requireOneEntryBelow(TEXT("/base/dir"), TEXT("/base/dir/") + Name, Name);
    // An empty local directory: the name alone, taken against the executable's directory.
    requireOneEntryBelow(FPaths::baseDir(), Name, Name);
    return 0;
}
