// The rule on listed names: a name that it keeps, joined below a directory, never resolves outside it.
#include "FTPReplyParsing.h"
#include "Misc/Paths.h"

#include <cstdlib>

namespace
{
void requireBelow(const FString& Directory, const FString& Path)
{
    if (!makeAbsolutePath(Path).StartsWith(Directory + TEXT("/"), ESearchCase::CaseSensitive))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const FString Name = utf8ToString(reinterpret_cast<const char*>(Data), static_cast<int32>(Size));
    if (!namesEntryInsideDirectory(Name))
        return 0;
    requireBelow(TEXT("/base/dir"), TEXT("/base/dir/") + Name);
    // An empty local directory: the name alone, taken against the executable's directory.
    requireBelow(FPaths::baseDir(), Name);
    return 0;
}
