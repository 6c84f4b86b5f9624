/*
 * Computes MD5 digests through an OpenSSL context that each object owns: initialise first, feed
 * any number of buffers, then finish into 16 bytes.
 */
#include "Misc/SecureHash.h"

#include <openssl/evp.h>

FMD5::FMD5() : Context(EVP_MD_CTX_new()) {}

FMD5::~FMD5() { EVP_MD_CTX_free(Context); }

void FMD5::md5Init() { EVP_DigestInit_ex(Context, EVP_md5(), nullptr); }

void FMD5::md5Update(const uint8* Buffer, uint64 Count) { EVP_DigestUpdate(Context, Buffer, Count); }

void FMD5::md5Final(uint8 Digest[16])
{
    unsigned int Length = 0;
    EVP_DigestFinal_ex(Context, Digest, &Length);
}
