#pragma once

#include "CoreMinimal.h"

#include <memory>

enum EFileWrite : uint32
{
    FILEWRITE_None = 0,
    // Opens an existing file for appending (its writer starts at the end) instead of emptying it.
    FILEWRITE_Append = 0x08,
};

enum EFileRead : uint32
{
    FILEREAD_None = 0,
};

// An open file read or written at a position of its own. An error of any call is remembered and reported by
// isError and by closeArchive.
class FArchive
{
public:
    ~FArchive();
    FArchive(const FArchive&) = delete;
    FArchive& operator=(const FArchive&) = delete;

    // Bytes in the file now; -1 when that cannot be told.
    int64 totalSize();
    void seekTo(int64 Position);
    // Reads Count bytes at the position into Data (a reader) or writes them from it (a writer), and moves on by
    // Count. A read beyond the end fills the rest with zeros and is an error.
    void serializeBytes(void* Data, int64 Count);
    // Closes the file; true when no error occurred in its whole life.
    bool closeArchive();
    bool isError() const { return bError; }

private:
    friend class IFileManager;
    FArchive(int InDescriptor, bool bInWriting, int64 InPosition)
        : Descriptor(InDescriptor), bWriting(bInWriting), Position(InPosition)
    {
    }

    int Descriptor;
    bool bWriting;
    int64 Position;
    bool bError = false;
};

class IFileManager
{
public:
    static IFileManager& Get();

    // Creates missing directories on the path. None when the file cannot be opened for writing (a read-only
    // file, a directory, no access).
    std::unique_ptr<FArchive> createFileWriter(const FString& Filename, uint32 WriteFlags = FILEWRITE_None);
    // None when the file cannot be opened for reading (missing, a directory, no access).
    std::unique_ptr<FArchive> createFileReader(const FString& Filename, uint32 ReadFlags = FILEREAD_None);
    // Appends the bare names of the entries of one directory that match Pattern ("directory/name pattern"):
    // "*" stands for any run of characters, "?" for at most one, and letters match without regard to case;
    // "*" and "*.*" match every name. The order is the file system's.
    void findFiles(TArray<FString>& FoundFiles, const FString& Pattern, bool bFiles, bool bDirectories);
};

// True only for an existing file (a directory is none).
bool fileManagerFileExists(const FString& Filename);
// True only for an existing directory.
bool fileManagerDirectoryExists(const FString& Directory);
