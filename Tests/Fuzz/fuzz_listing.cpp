// The listing-line parser, both formats, on any text: a name it writes is the end of the line as the server
// wrote it, without the line's "\r".
#include "TarnwickBPLibrary.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const auto Type = static_cast<EFTP_ClientParseDirectoryType>(Data[0] % 3);
    const FString Line = utf8ToString(reinterpret_cast<const char*>(Data + 1), static_cast<int32>(Size - 1));
    bool IsDirectory = false;
    FString Permissions, Hardlinks, Owner, Group, Date1, Date2, Date3, Name;
    int64 FileSize = 0;
    UTarnwickBPLibrary::breakDirectoryList(Type, Line, IsDirectory, Permissions, Hardlinks, Owner, Group, FileSize,
                                           Date1, Date2, Date3, Name);
    const FString Bare = stringReplace(Line, TEXT("\r"), TEXT(""));
    if (Name.Contains(TEXT("\r")) || Bare.Right(Name.Len()) != Name)
        std::abort();
    return 0;
}
