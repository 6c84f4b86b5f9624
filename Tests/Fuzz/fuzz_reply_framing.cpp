// Reply framing: any bytes are framed without fault; a reply found ends with CR LF inside the bytes, the
// reply found in a longer stream is the same reply, and bytes framed as they come, in pieces, give it too.
// The awaited rest of a reply answered unfinished ends no later than that reply would, after a CR LF, and
// where that reply would not end only before a line of another code that begins past what was answered.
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

    const int32 Answered = Count / 2;
    FReplyFramer Awaiting;
    if (Awaiting.completeLength(Data, Answered) != 0)
        return 0;
    Awaiting.awaitRestAfter(Answered);
    const int32 RestEnd = Awaiting.completeLength(Data, Count);
    if (Length > 0 && (RestEnd == 0 || RestEnd > Length))
        std::abort();
    if (RestEnd > 0 && (RestEnd < 2 || Data[RestEnd - 2] != '\r' || Data[RestEnd - 1] != '\n'))
        std::abort();
    const auto IsDigit = [](uint8_t Byte) { return Byte >= '0' && Byte <= '9'; };
    if (RestEnd > 0 && RestEnd != Length &&
        (RestEnd < Answered || RestEnd + 4 > Count || !IsDigit(Data[RestEnd]) || !IsDigit(Data[RestEnd + 1]) ||
         !IsDigit(Data[RestEnd + 2]) || Data[RestEnd + 3] != ' ' || std::equal(Data, Data + 3, Data + RestEnd)))
        std::abort();
    return 0;
}
