/*
 * Carries out single operations on files and directories through system calls, with read-only
 * treated as a missing owner write permission. Each call converts its path with nativePath() and
 * works from the state on disk at that moment; nothing is cached. Failures come back as false, -1,
 * a null handle or the minimum date, except in SetTimeStamp(), which reports nothing. A handle
 * from OpenWrite() owns its descriptor and closes it on destruction.
 */
#include "HAL/PlatformFile.h"

#include "FileSystemNative.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileSystemNative;

namespace
{
bool isDirectory(const std::string& Path)
{
    struct stat Info;
    return statPath(Path, Info) && S_ISDIR(Info.st_mode);
}

// A move to another file system is a copy that may not replace the target, then the removal of the source.
bool copyAcrossFileSystems(const std::string& To, const std::string& From)
{
    std::error_code Error;
    // Fails when the target exists, and returns before the cleanup below, which would otherwise
    // delete a file this move did not create.
    if (!std::filesystem::copy_file(From, To, std::filesystem::copy_options::none, Error))
        return false;
    // If the source cannot be removed, the copy is taken back, so the file does not end up in both
    // places.
    if (::unlink(From.c_str()) == 0)
        return true;
    ::unlink(To.c_str());
    return false;
}
} // namespace

IFileHandle::~IFileHandle()
{
    if (Descriptor >= 0)
        ::close(Descriptor);
}

int64 IPlatformFile::FileSize(const FString& Filename)
{
    struct stat Info;
    return statPath(nativePath(Filename), Info) && S_ISREG(Info.st_mode) ? static_cast<int64>(Info.st_size) : -1;
}

bool IPlatformFile::DeleteFile(const FString& Filename)
{
    const std::string Path = nativePath(Filename);
    struct stat Info;
    // unlink() depends on the permissions of the directory, not of the file, so a read-only file
    // has to be refused here.
    if (!statPath(Path, Info) || S_ISDIR(Info.st_mode) || isReadOnlyMode(Info.st_mode))
        return false;
    return ::unlink(Path.c_str()) == 0;
}

bool IPlatformFile::MoveFile(const FString& To, const FString& From)
{
    const std::string Target = nativePath(To);
    const std::string Source = nativePath(From);
    if (Target.empty() || Source.empty())
        return false;
    // The kernel tests for an existing target and renames in one step, so no other process can
    // create the target in between. An existing target ends in the final return false.
    if (::renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // errno still belongs to the rename here; another system call before this test could change
    // it.
    if (errno == EXDEV)
        return copyAcrossFileSystems(Target, Source);
    // File systems without an exclusive rename: a new link cannot replace an existing name either.
    if (errno == EINVAL && ::link(Source.c_str(), Target.c_str()) == 0)
        return ::unlink(Source.c_str()) == 0;
    return false;
}

bool IPlatformFile::IsReadOnly(const FString& Filename)
{
    struct stat Info;
    return statPath(nativePath(Filename), Info) && isReadOnlyMode(Info.st_mode);
}

bool IPlatformFile::SetReadOnly(const FString& Filename, bool bNewReadOnlyValue)
{
    const std::string Path = nativePath(Filename);
    struct stat Info;
    if (!statPath(Path, Info))
        return false;
    // Setting takes write permission from everyone, clearing returns it to the owner alone: 0664
    // becomes 0444 and then 0644.
    const mode_t Mode = bNewReadOnlyValue ? (Info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (Info.st_mode | S_IWUSR);
    // st_mode also holds the file type; the mask leaves just the permission bits for chmod().
    return ::chmod(Path.c_str(), Mode & 07777) == 0;
}

FDateTime IPlatformFile::GetTimeStamp(const FString& Filename)
{
    struct stat Info;
    // Whole seconds only; the fraction of the file time is dropped.
    return statPath(nativePath(Filename), Info) ? FDateTime::FromUnixTimestamp(Info.st_mtim.tv_sec)
                                                : FDateTime::MinValue();
}

FDateTime IPlatformFile::GetAccessTimeStamp(const FString& Filename)
{
    struct stat Info;
    return statPath(nativePath(Filename), Info) ? FDateTime::FromUnixTimestamp(Info.st_atim.tv_sec)
                                                : FDateTime::MinValue();
}

void IPlatformFile::SetTimeStamp(const FString& Filename, FDateTime DateTime)
{
    const std::string Path = nativePath(Filename);
    if (Path.empty())
        return;
    // The first entry is the access time, which is left as it is; the second is the modification
    // time, in whole seconds.
    const timespec Times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(DateTime.ToUnixTimestamp()), 0}};
    ::utimensat(AT_FDCWD, Path.c_str(), Times, 0);
}

FString IPlatformFile::GetFilenameOnDisk(const FString& Filename)
{
    // Rebuilds the path from the left, with OnDisk holding the part already found in its stored
    // spelling. If the disk has "saved/log.txt", then "Saved/LOG.txt" finds "saved" by listing
    // ".", then "log.txt" by listing "saved/".
    TArray<FString> Segments;
    Filename.Replace(TEXT("\\"), TEXT("/")).ParseIntoArray(Segments, TEXT("/"), false);
    FString OnDisk;
    for (int32 Index = 0; Index < Segments.Num(); ++Index)
    {
        if (Index > 0)
            OnDisk += TEXT("/");
        const FString& Segment = Segments[Index];
        struct stat Info;
        // A segment that exists as spelled is kept without listing its directory, so an exact name
        // wins over one that differs in case.
        if (Segment.IsEmpty() || Segment == TEXT(".") || Segment == TEXT("..") ||
            statPath(nativePath(OnDisk + Segment), Info))
        {
            OnDisk += Segment;
            continue;
        }
        FString Stored;
        forEachDirectoryEntry(nativePath(OnDisk.IsEmpty() ? FString(TEXT(".")) : OnDisk), [&](const std::string& Name) {
            const FString Candidate(Name);
            // The visit cannot be stopped early, so the test for an empty Stored keeps the first
            // match.
            if (Stored.IsEmpty() && namesEqualIgnoringCase(Candidate, Segment))
                Stored = Candidate;
        });
        // One segment without a match gives back the whole name as passed in, not a partly
        // corrected one.
        if (Stored.IsEmpty())
            return Filename;
        OnDisk += Stored;
    }
    return OnDisk;
}

bool IPlatformFile::CreateDirectory(const FString& Directory)
{
    const std::string Path = nativePath(Directory);
    // A directory that is already there counts as success, but EEXIST is also reported for a plain
    // file, hence the second test.
    return !Path.empty() && (::mkdir(Path.c_str(), 0777) == 0 || (errno == EEXIST && isDirectory(Path)));
}

bool IPlatformFile::CreateDirectoryTree(const FString& Directory)
{
    // Stops at the last slash, so CreateDirectory() makes the final directory, and its result also
    // shows whether the ones above could be made.
    makeParentDirectories(nativePath(Directory));
    return CreateDirectory(Directory);
}

bool IPlatformFile::DeleteDirectory(const FString& Directory)
{
    const std::string Path = nativePath(Directory);
    if (!Path.empty())
        ::rmdir(Path.c_str());
    // Judged by what is left, so a directory that never existed counts as deleted. rmdir() removes
    // empty directories only; one with content stays and gives false.
    return !isDirectory(Path);
}

std::unique_ptr<IFileHandle> IPlatformFile::OpenWrite(const FString& Filename, bool bAppend, bool bAllowRead)
{
    const int Descriptor = openForWriting(nativePath(Filename), bAppend, bAllowRead);
    return Descriptor >= 0 ? std::make_unique<IFileHandle>(Descriptor) : nullptr;
}

IPlatformFile& platformFilePhysical()
{
    // The worker may still be using files while the program exits, so this is never destroyed.
    static IPlatformFile& Physical = *new IPlatformFile;
    return Physical;
}

// No other layer lies over the physical platform file, so both functions return the same object.
IPlatformFile& platformFileTopmost() { return platformFilePhysical(); }
