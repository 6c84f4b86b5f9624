// The listing-line parser, both formats, on any text.
#include "TarnwickBPLibrary.h"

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
    return 0;
}
