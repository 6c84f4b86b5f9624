// The DNS reply parser on any datagram, with the query ID that the datagram itself carries so that the parser
// reads past the header.
#include "DNSMessage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const TArray<uint8> Datagram(Data, static_cast<int32>(Size));
    const uint16 Id = Size >= 2 ? static_cast<uint16>(Data[0] << 8 | Data[1]) : 0;
    FString Address;
    const bool bIsReply = parseDnsReply(Datagram, Id, Address);
    // Whatever comes in, the result is empty or four numbers joined by dots, and only a reply yields one.
    int32 Dots = 0;
    for (const TCHAR Char : Address)
    {
        if (Char == u'.')
            ++Dots;
        else if (!FChar::IsDigit(Char))
            std::abort();
    }
    if (!Address.IsEmpty() && (Dots != 3 || !bIsReply || Address.Len() > 15))
        std::abort();
    return 0;
}
