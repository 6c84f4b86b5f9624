#pragma once

#include "CoreMinimal.h"

// Pure functions over reply texts: no socket, no worker.

// The reply to CWD: a non-empty text between its first two double quotes is the current directory and also
// the message; otherwise the directory is empty and the message is the reply unchanged.
void applyGoToDirectoryRule(const FString& Reply, FString& OutCurrentDir, FString& OutMessage);
