#include "FTPReplyParsing.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Logging/LogMacros.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"
#include "TarnwickTransfer.h"

namespace
{
// A path below Directory, local or on the server. An empty Directory is where relative paths start from, so the
// name stays relative too: on the local side a leading "/" would take it to the file system's root instead.
FString pathBelow(const FString& Directory, const FString& Name)
{
    return Directory.IsEmpty() ? Name : Directory + TEXT("/") + Name;
}

// The fields of one listing line that the walk uses; a line that does not split leaves them empty.
struct FListedEntry
{
    bool isDirectory = false;
    int64 size = 0;
    FString name;
};

FListedEntry listedEntry(const FString& Line)
{
    FListedEntry Entry;
    FString Permissions, Hardlinks, Owner, Group, Date1, Date2, Date3;
    UTarnwickBPLibrary::breakDirectoryList(EFTP_ClientParseDirectoryType::E_LINUX, Line, Entry.isDirectory,
                                           Permissions, Hardlinks, Owner, Group, Entry.size, Date1, Date2, Date3,
                                           Entry.name);
    return Entry;
}

// A local directory of the walk, made when it is missing: the top one with its missing parents, those below it
// one level at a time (the walk has made their parents by then). Answers the job's result when it cannot be
// made, else an empty text.
FString makeLocalDirectory(const FString& Resolved, bool WithParents, bool Logging)
{
    IPlatformFile& Platform = platformFileTopmost();
    if (WithParents ? Platform.CreateDirectoryTree(Resolved)
                    : fileManagerDirectoryExists(Resolved) || Platform.CreateDirectory(Resolved))
        return FString();
    if (Logging)
        UE_LOG(LogTemp, Error, TEXT("FTP Client Download: Can't create directory %s "), *Resolved);
    return TEXT("Can't create directory: ") + Resolved;
}

// A server file without bytes is made here, empty (an existing local file of its name is emptied), so that no
// download is needed for it. Answers the job's result when it cannot be made, else an empty text.
FString makeEmptyLocalFile(const FString& Resolved, bool Logging)
{
    if (platformFilePhysical().OpenWrite(Resolved, false, false))
        return FString();
    return cantWriteIntoText(Resolved, Logging);
}
} // namespace

void FTarnwickThread::ftpDownloadDirectory(FFTPJobDataStruct& job)
{
    UFTP_DownloadDirAsyncNode* const Node = job.downloadDirNode;
    if (!Node)
        return;
    TArray<FFTPJobDataStruct> Files;
    FString LastResult = makeLocalDirectory(resolveLocalPath(job.targetPath, job.directoryType), true, logging);
    // A failed listing, or a local entry that cannot be made, ends the job as a failed file does, before any
    // file is fetched.
    if (LastResult.IsEmpty())
        LastResult = collectDirectoryFiles(Files, job.targetPath, job.sourcePath, job.directoryType, Node,
                                           job.includingSubdirectories);
    const int32 Count = Files.Num();

    int32 Processed = 0;
    float Percent = 0;
    FString CurrentFile;
    for (int32 Index = 0; Index < Count && LastResult.IsEmpty() && transferPermitted; ++Index)
    {
        FFTPJobDataStruct& File = Files[Index];
        CurrentFile = File.sourcePath;
        File.downloadDirNode = Node;
        if (File.remoteFileSize >= 1)
        {
            LastResult = ftpDownloadFile(File);
            if (!LastResult.IsEmpty())
                break;
        }
        Processed = Index + 1;
        Percent = static_cast<float>(Processed) / static_cast<float>(Count) * 100.0f;
        Node->deliverResult(FString(), EDirectoryDownloadStatus::FileProgress, Count, Processed,
                            static_cast<int32>(Percent), 100, CurrentFile, 0);
    }
    Node->deliverResult(LastResult, EDirectoryDownloadStatus::FileProgress, Count, Processed,
                        static_cast<int32>(Percent), 0, CurrentFile, 0);
    Node->deliverResult(LastResult, EDirectoryDownloadStatus::Finished, Count, Processed, static_cast<int32>(Percent),
                        0, FString(), 0);
}

// Local directories are made while the walk descends, so each one's parent exists by then. The file list
// takes the entries in the server's order, a subdirectory's files where its line stood. A failed listing, or a
// local subdirectory or empty file that cannot be made, stops the walk; each level walked so far still reports
// what it collected.
FString FTarnwickThread::collectDirectoryFiles(TArray<FFTPJobDataStruct>& files, FString localDirectory,
                                               FString serverDirectory, EFTP_ClientDirectoryType directoryType,
                                               UFTP_DownloadDirAsyncNode* node, bool includingSubdirectories)
{
    FFTPJobDataStruct Listing;
    Listing.commandType = EFTP_CommandType::E_LIST;
    Listing.sourcePath = serverDirectory;
    TArray<FString> Lines;
    FString Failure;
    ftpList(Listing, &Lines, &Failure);
    for (const FString& Line : Lines)
    {
        if (!transferPermitted || !Failure.IsEmpty())
            break;
        const FListedEntry Entry = listedEntry(Line);
        // A listed name that points elsewhere would put files outside the local directory, or into another
        // entry's local file. A line without a name (a "total" header) and the directory's own "." and ".."
        // leave nothing out.
        if (!namesEntryInsideDirectory(Entry.name))
        {
            if (logging && !Entry.name.IsEmpty() && Entry.name != TEXT(".") && Entry.name != TEXT(".."))
                UE_LOG(LogTemp, Warning, TEXT("FTP Client: Skipped \"%s\" in the listing of \"%s\": not an entry of it"),
                       *Entry.name, *serverDirectory);
            continue;
        }
        const FString LocalPath = pathBelow(localDirectory, Entry.name);
        if (Entry.isDirectory)
        {
            if (!includingSubdirectories)
                continue;
            Failure = makeLocalDirectory(resolveLocalPath(LocalPath, directoryType), false, logging);
            if (Failure.IsEmpty())
                Failure = collectDirectoryFiles(files, LocalPath, pathBelow(serverDirectory, Entry.name),
                                                directoryType, node, includingSubdirectories);
        }
        else if (Entry.size == 0)
            Failure = makeEmptyLocalFile(resolveLocalPath(LocalPath, directoryType), logging);
        else
        {
            FFTPJobDataStruct File;
            File.commandType = EFTP_CommandType::E_DOWNLOAD;
            File.sourcePath = serverDirectory + TEXT("/") + Entry.name;
            File.targetPath = localDirectory;
            File.directoryType = directoryType;
            File.resume = true;
            File.remoteFileSize = Entry.size;
            files.Add(std::move(File));
        }
    }
    node->deliverResult(FString(), EDirectoryDownloadStatus::DataDetermined, files.Num(), 0, 0, 0, serverDirectory,
                        0);
    return Failure;
}
