#pragma once

#include "CoreMinimal.h"

#include <functional>
#include <string>
#include <sys/stat.h>

// What the platform file and the file manager share: the system's view of a path.
namespace FileSystemNative
{
// The UTF-8 form that system calls take; a path with a zero character names nothing.
std::string nativePath(const FString& Path);
bool statPath(const std::string& Path, struct stat& Out);
// The owner's write permission is the read-only attribute.
inline bool isReadOnlyMode(mode_t Mode) { return (Mode & S_IWUSR) == 0; }
// Opens a file for writing, created when missing and emptied unless appending; -1 for a directory, a
// read-only file or a failure.
int openForWriting(const std::string& Path, bool bAppend, bool bAllowRead);
// Makes every directory above Path that is missing; a failure shows when Path itself is made or opened.
void makeParentDirectories(const std::string& Path);
// Calls Visit with the name of every entry of Directory but "." and ".."; false when it cannot be read.
bool forEachDirectoryEntry(const std::string& Directory, const std::function<void(const std::string& Name)>& Visit);
bool namesEqualIgnoringCase(const FString& A, const FString& B);
// "*" stands for any run of characters, "?" for at most one.
bool wildcardMatchesIgnoringCase(const FString& Name, const FString& Pattern);
} // namespace FileSystemNative
