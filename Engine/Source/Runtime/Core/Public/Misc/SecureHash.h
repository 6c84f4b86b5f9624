#pragma once

#include "CoreTypes.h"

#include <memory>

struct evp_md_ctx_st;

// The MD5 message digest of RFC 1321, fed in pieces.
class FMD5
{
public:
    FMD5();
    ~FMD5();
    FMD5(const FMD5&) = delete;
    FMD5& operator=(const FMD5&) = delete;

    void md5Init();
    void md5Update(const uint8* Buffer, uint64 Count);
    void md5Final(uint8 Digest[16]);

private:
    evp_md_ctx_st* Context;
};
