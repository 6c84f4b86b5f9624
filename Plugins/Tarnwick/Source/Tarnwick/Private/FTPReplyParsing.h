#pragma once

#include "CoreMinimal.h"

// Pure functions over reply texts: no socket, no worker.

// The reply to CWD: a non-empty text between its first two double quotes is the current directory and also
// the message; otherwise the directory is empty and the message is the reply unchanged.
void applyGoToDirectoryRule(const FString& Reply, FString& OutCurrentDir, FString& OutMessage);

// The length in bytes of the first complete reply at the start of Bytes, its last CR LF included, or 0 while it
// is incomplete. A reply (RFC 959) is one line, or, when its first line begins with three digits and "-", every
// line from there up to the first one that begins with the same three digits and a blank.
int32 completeReplyLength(const uint8* Bytes, int32 Count);
