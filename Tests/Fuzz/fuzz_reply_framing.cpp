// Reply framing: any bytes are framed without fault; a reply found ends with CR LF inside the bytes, the
// reply found in a longer stream is the same reply, and bytes framed as they come, in pieces, give it too.
#include "FTPReplyParsing.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const int32 Count = static_cast<int32>(Size);
    const int32 Length = completeReplyLength(Data, Count);
    if (Length < 0 || Length > Count ||
        (Length > 0 && (Length < 2 || Data[Length - 2] != '\r' || Data[Length - 1] != '\n')))
        std::abort();
    if (Length > 0 && completeReplyLength(Data, Length) != Length)
        std::abort();
    // The pieces' sizes come from the bytes themselves.
    FReplyFramer Framer;
    int32 Found = 0;
    for (int32 Seen = 0; Seen < Count && Found == 0;)
    {
        Seen = std::min(Count, Seen + 1 + Data[Seen] % 7);
        Found = Framer.completeLength(Data, Seen);
    }
    if (Found != Length)
        std::abort();
    return 0;
}
