// Reply framing: any bytes are framed without fault; a reply found ends with CR LF inside the bytes, and the
// reply found in a longer stream is the same reply.
#include "FTPReplyParsing.h"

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
    return 0;
}
