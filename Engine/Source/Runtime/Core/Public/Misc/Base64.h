#pragma once

#include "CoreMinimal.h"

// RFC 4648 Base64 with the standard alphabet and "=" padding, without line breaks.
FString base64Encode(const uint8* Bytes, int64 Count);
inline FString base64Encode(const TArray<uint8>& Bytes) { return base64Encode(Bytes.GetData(), Bytes.Num()); }

// Trailing "=" are ignored, so padding is optional. Fails on a length (without them) of 1 modulo 4 and on any
// character outside the standard alphabet, white space and the URL-safe "-" and "_" included.
bool base64Decode(const FString& Text, TArray<uint8>& OutBytes);
