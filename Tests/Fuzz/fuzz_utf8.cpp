// UTF-8 decoding: any bytes decode without fault, and a text's own encoding decodes back to it.
#include "Containers/UnrealString.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const char* Bytes = reinterpret_cast<const char*>(Data);
    const int32 Count = static_cast<int32>(Size);
    const FString Decoded = utf8ToString(Bytes, Count);
    if (FString(stringToUtf8(Decoded)) != Decoded)
        std::abort();
    const int32 Tail = utf8IncompleteTail(Bytes, Count);
    if (Tail < 0 || Tail > 3 || Tail > Count)
        std::abort();
    return 0;
}
