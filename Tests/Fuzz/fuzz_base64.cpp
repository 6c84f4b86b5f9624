// Base64: decoding any text is safe, and whatever the encoder makes decodes back to the same bytes.
#include "Misc/Base64.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TArray<uint8> Decoded;
    base64Decode(utf8ToString(reinterpret_cast<const char*>(Data), static_cast<int32>(Size)), Decoded);

    TArray<uint8> RoundTrip;
    if (!base64Decode(base64Encode(Data, static_cast<int64>(Size)), RoundTrip) ||
        RoundTrip.Num() != static_cast<int32>(Size) || (Size && std::memcmp(RoundTrip.GetData(), Data, Size) != 0))
        std::abort();
    return 0;
}
