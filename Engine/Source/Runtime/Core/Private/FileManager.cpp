/*
 * Opens files as archives over system descriptors and lists directories by pattern. The manager's
 * create functions return an FArchive that owns its descriptor and keeps its own position, and
 * serializeBytes() reads or writes there depending on bWriting. Failures are collected in bError
 * rather than returned, so a caller learns of them from closeArchive().
 */
#include "HAL/FileManager.h"

#include "FileSystemNative.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileSystemNative;

FArchive::~FArchive() { closeArchive(); }

int64 FArchive::totalSize()
{
    struct stat Info;
    return Descriptor >= 0 && ::fstat(Descriptor, &Info) == 0 ? static_cast<int64>(Info.st_size) : -1;
}

// A negative position, such as the -1 of a failed totalSize(), becomes an error and leaves
// Position alone.
void FArchive::seekTo(int64 InPosition)
{
    if (InPosition < 0)
        bError = true;
    else
        Position = InPosition;
}

void FArchive::serializeBytes(void* Data, int64 Count)
{
    uint8* Bytes = static_cast<uint8*>(Data);
    int64 Done = 0;
    while (Done < Count && Descriptor >= 0)
    {
        const size_t Wanted = static_cast<size_t>(Count - Done);
        // The offset is passed explicitly, so the descriptor's own offset plays no part. One call
        // may move fewer bytes than wanted, hence the loop.
        const ssize_t Moved = bWriting ? ::pwrite(Descriptor, Bytes + Done, Wanted, Position + Done)
                                       : ::pread(Descriptor, Bytes + Done, Wanted, Position + Done);
        // Interrupted by a signal before anything moved, so the same piece is tried again.
        if (Moved < 0 && errno == EINTR)
            continue;
        // Zero from a read is the end of the file.
        if (Moved <= 0)
            break;
        Done += Moved;
    }
    if (Done < Count)
    {
        bError = true;
        // The caller's buffer never keeps stale bytes: with 10 wanted and 6 in the file, the last
        // 4 become zero.
        if (!bWriting)
            std::memset(Bytes + Done, 0, static_cast<size_t>(Count - Done));
    }
    // Moves by the full Count even after a short transfer.
    Position += Count;
}

bool FArchive::closeArchive()
{
    // Resetting Descriptor lets the destructor call this again after an explicit close without
    // closing twice.
    if (Descriptor >= 0)
    {
        if (::close(Descriptor) != 0)
            bError = true;
        Descriptor = -1;
    }
    return !bError;
}

IFileManager& IFileManager::Get()
{
    // The worker may still be using files while the program exits, so this is never destroyed.
    static IFileManager& Manager = *new IFileManager;
    return Manager;
}

std::unique_ptr<FArchive> IFileManager::createFileWriter(const FString& Filename, uint32 WriteFlags)
{
    const std::string Path = nativePath(Filename);
    if (Path.empty())
        return nullptr;
    makeParentDirectories(Path);
    const bool bAppend = (WriteFlags & FILEWRITE_Append) != 0;
    const int Descriptor = openForWriting(Path, bAppend, false);
    if (Descriptor < 0)
        return nullptr;
    std::unique_ptr<FArchive> Writer(new FArchive(Descriptor, true, 0));
    // The file is not opened in the system's append mode, so the position has to be put at the end
    // here.
    if (bAppend)
        Writer->seekTo(Writer->totalSize());
    return Writer;
}

std::unique_ptr<FArchive> IFileManager::createFileReader(const FString& Filename, uint32)
{
    const std::string Path = nativePath(Filename);
    const int Descriptor = Path.empty() ? -1 : ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Descriptor < 0)
        return nullptr;
    struct stat Info;
    // Opening a directory for reading succeeds on POSIX systems, so it is turned away here.
    if (::fstat(Descriptor, &Info) != 0 || S_ISDIR(Info.st_mode))
    {
        ::close(Descriptor);
        return nullptr;
    }
    return std::unique_ptr<FArchive>(new FArchive(Descriptor, false, 0));
}

void IFileManager::findFiles(TArray<FString>& FoundFiles, const FString& Pattern, bool bFiles, bool bDirectories)
{
    int32 Slash = INDEX_NONE;
    const FString Directory = Pattern.FindLastChar(u'/', Slash) ? Pattern.Left(Slash + 1) : FString(TEXT("./"));
    const FString NamePattern = Slash == INDEX_NONE ? Pattern : Pattern.Mid(Slash + 1);
    // "*.*" takes names without a dot too, which the wildcard matcher would reject.
    const bool bEveryName = NamePattern == TEXT("*") || NamePattern == TEXT("*.*");
    const std::string NativeDirectory = nativePath(Directory);
    forEachDirectoryEntry(NativeDirectory, [&](const std::string& Name) {
        struct stat Info;
        const bool bIsDirectory = statPath(NativeDirectory + Name, Info) && S_ISDIR(Info.st_mode);
        // Whatever is not a directory counts as a file, including an entry that cannot be
        // examined, such as a broken link.
        if (bIsDirectory ? !bDirectories : !bFiles)
            return;
        const FString EntryName(Name);
        if (bEveryName || wildcardMatchesIgnoringCase(EntryName, NamePattern))
            FoundFiles.Add(EntryName);
    });
}

bool fileManagerFileExists(const FString& Filename)
{
    struct stat Info;
    return statPath(nativePath(Filename), Info) && S_ISREG(Info.st_mode);
}

bool fileManagerDirectoryExists(const FString& Directory)
{
    struct stat Info;
    return statPath(nativePath(Directory), Info) && S_ISDIR(Info.st_mode);
}
