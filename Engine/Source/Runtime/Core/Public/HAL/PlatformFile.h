#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"

#include <memory>

// An open file of the platform, closed when destroyed.
class IFileHandle
{
public:
    explicit IFileHandle(int InDescriptor) : Descriptor(InDescriptor) {}
    ~IFileHandle();
    IFileHandle(const IFileHandle&) = delete;
    IFileHandle& operator=(const IFileHandle&) = delete;

private:
    int Descriptor;
};

// The platform's file system, with the semantics the engine's callers expect of it: a read-only file (one
// without the owner's write permission) is never written to or deleted, whoever runs the program, and names
// on disk are found without regard to letter case. Times are UTC with whole seconds.
class IPlatformFile
{
public:
    // Bytes in the file; -1 when no file of that name exists (a directory also gives -1).
    int64 FileSize(const FString& Filename);
    bool DeleteFile(const FString& Filename);
    // Moves or renames one file; an existing target is never replaced.
    bool MoveFile(const FString& To, const FString& From);
    bool IsReadOnly(const FString& Filename);
    bool SetReadOnly(const FString& Filename, bool bNewReadOnlyValue);
    // The minimum value when the file's attributes cannot be read.
    FDateTime GetTimeStamp(const FString& Filename);
    FDateTime GetAccessTimeStamp(const FString& Filename);
    // Sets the last modification time; a file that cannot be changed is left alone.
    void SetTimeStamp(const FString& Filename, FDateTime DateTime);
    // The path as the file system spells it; the path given when no such entry is found.
    FString GetFilenameOnDisk(const FString& Filename);
    // One level; true when the directory was created or already exists.
    bool CreateDirectory(const FString& Directory);
    // With every missing parent; true when the directory was created or already exists.
    bool CreateDirectoryTree(const FString& Directory);
    // An empty directory only; true when afterwards no directory of that name exists.
    bool DeleteDirectory(const FString& Directory);
    // Creates the file empty (or empties it), or opens it for appending; none when it cannot be opened.
    std::unique_ptr<IFileHandle> OpenWrite(const FString& Filename, bool bAppend = false, bool bAllowRead = false);
};

// The top of the platform-file stack and its bottom layer; here the physical file system is the only layer.
IPlatformFile& platformFileTopmost();
IPlatformFile& platformFilePhysical();
