/*
 * Offers file, directory, Base64 and MD5 helpers as static functions that share no state. Those
 * that touch the disk first pass their directory type and path through resolvePath, then hand the
 * absolute path to the platform file, the file manager or FFileHelper. Failure comes back as the
 * return value or through a success out parameter. The Base64 conversions between strings and byte
 * arrays work in memory alone.
 */
#include "FileFunctionsCorvane.h"

#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SecureHash.h"

#include <algorithm>

UFileFunctionsCorvane::UFileFunctionsCorvane(const FObjectInitializer& Initializer) : UObject(Initializer) {}

// The engine uses the FVTableHelper constructor to obtain the class's virtual table, not to make
// an object for use.
UFileFunctionsCorvane::UFileFunctionsCorvane(FVTableHelper& Helper) : UObject(Helper) {}

UFileFunctionsCorvane::~UFileFunctionsCorvane() = default;

// The one place where a caller's path becomes absolute. E_ad takes the path as it stands; any
// other value puts the project directory in front, so "Saved/a.txt" becomes the project directory
// followed by Saved/a.txt.
FString UFileFunctionsCorvane::resolvePath(EFileFunctionsCorvaneDirectoryType directoryType, const FString& path)
{
    if (directoryType == EFileFunctionsCorvaneDirectoryType::E_ad)
        return makeAbsolutePath(path);
    // No separator is inserted or removed: the project directory ends in "/" already.
    return makeAbsolutePath(FPaths::ProjectDir() + path);
}

bool UFileFunctionsCorvane::fileExists(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath)
{
    return fileManagerFileExists(resolvePath(directoryType, filePath));
}

bool UFileFunctionsCorvane::directoryExists(EFileFunctionsCorvaneDirectoryType directoryType, FString path)
{
    return fileManagerDirectoryExists(resolvePath(directoryType, path));
}

// The engine's FileSize answers -1 for a file that does not exist, so a caller must test for a
// negative value before using the size.
int64 UFileFunctionsCorvane::fileSize(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath)
{
    return platformFileTopmost().FileSize(resolvePath(directoryType, filePath));
}

bool UFileFunctionsCorvane::deleteFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath)
{
    return platformFileTopmost().DeleteFile(resolvePath(directoryType, filePath));
}

// The destination comes before the source, here and in the platform call. Each side has its own
// directory type, so a file can move between the project directory and an absolute location.
bool UFileFunctionsCorvane::moveFile(EFileFunctionsCorvaneDirectoryType directoryTypeTo, FString filePathTo,
                                     EFileFunctionsCorvaneDirectoryType directoryTypeFrom, FString filePathFrom)
{
    const FString From = resolvePath(directoryTypeFrom, filePathFrom);
    const FString To = resolvePath(directoryTypeTo, filePathTo);
    return platformFileTopmost().MoveFile(To, From);
}

bool UFileFunctionsCorvane::isReadOnly(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath)
{
    return platformFileTopmost().IsReadOnly(resolvePath(directoryType, filePath));
}

bool UFileFunctionsCorvane::setReadOnly(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                        bool bNewReadOnlyValue)
{
    return platformFileTopmost().SetReadOnly(resolvePath(directoryType, filePath), bNewReadOnlyValue);
}

// The engine answers FDateTime::MinValue() when the file does not exist, so a missing file shows
// as that date and not as an error.
FDateTime UFileFunctionsCorvane::getTimeStamp(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath)
{
    return platformFileTopmost().GetTimeStamp(resolvePath(directoryType, filePath));
}

FDateTime UFileFunctionsCorvane::getAccessTimeStamp(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath)
{
    return platformFileTopmost().GetAccessTimeStamp(resolvePath(directoryType, filePath));
}

void UFileFunctionsCorvane::setTimeStamp(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                         FDateTime DateTime)
{
    platformFileTopmost().SetTimeStamp(resolvePath(directoryType, filePath), DateTime);
}

FString UFileFunctionsCorvane::getFilenameOnDisk(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath)
{
    return platformFileTopmost().GetFilenameOnDisk(resolvePath(directoryType, filePath));
}

bool UFileFunctionsCorvane::createDirectory(EFileFunctionsCorvaneDirectoryType directoryType, FString path)
{
    // CreateDirectory makes one level only; the engine's call that also makes missing parents is
    // CreateDirectoryTree.
    return platformFileTopmost().CreateDirectory(resolvePath(directoryType, path));
}

bool UFileFunctionsCorvane::deleteDirectory(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath)
{
    // This is the plain DeleteDirectory and not DeleteDirectoryRecursively, so the contents of a
    // directory are not deleted along with it.
    return platformFileTopmost().DeleteDirectory(resolvePath(directoryType, filePath));
}

void UFileFunctionsCorvane::getAllFilesFromDirectory(EFileFunctionsCorvaneDirectoryType directoryType,
                                                     FString filePath, int32& count, TArray<FString>& files,
                                                     TArray<FString>& filePaths, FString fileType, bool listFiles,
                                                     bool listDirectories)
{
    // An empty path returns before anything is cleared, so count and both arrays keep what the
    // caller passed in.
    if (filePath.IsEmpty())
        return;
    files.Empty();
    filePaths.Empty();
    const FString FullPath = resolvePath(directoryType, filePath);
    // Runs after FullPath was resolved, so the normalized form goes only into the returned paths
    // and does not affect the search.
    normalizeDirectoryPath(filePath);
    // A directory that does not exist leaves both arrays empty and count as the caller had it.
    if (!fileManagerDirectoryExists(FullPath))
        return;
    // fileType is a wildcard pattern and not a bare extension: "*.txt" lists text files, and an
    // empty one lists all names.
    if (fileType.IsEmpty())
        fileType = TEXT("*");
    IFileManager::Get().findFiles(files, FullPath + TEXT("/") + fileType, listFiles, listDirectories);
    // The paths keep the caller's form (relative when it was relative), not the full path.
    filePath += TEXT("/");
    for (const FString& Name : files)
        filePaths.Add(filePath + Name);
    count = files.Num();
}

void UFileFunctionsCorvane::readStringFromFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                               bool& success, FString& data)
{
    data.Empty();
    success = FFileHelper::loadFileToText(data, resolvePath(directoryType, filePath));
}

void UFileFunctionsCorvane::writeStringToFile(EFileFunctionsCorvaneDirectoryType directoryType, FString data,
                                              FString filePath, EFileFunctionsCorvaneEncodingOptions fileEncoding,
                                              bool& success)
{
    const FString FullPath = resolvePath(directoryType, filePath);
    // The cast carries the enumerator over by number, so EFileFunctionsCorvaneEncodingOptions must
    // keep the same values as the engine's EEncodingOptions. FILEWRITE_None replaces the contents
    // of an existing file.
    success = FFileHelper::SaveStringToFile(data.View(), FullPath,
                                            static_cast<FFileHelper::EEncodingOptions>(fileEncoding),
                                            IFileManager::Get(), FILEWRITE_None);
}

TArray<uint8> UFileFunctionsCorvane::readBytesFromFile(EFileFunctionsCorvaneDirectoryType directoryType,
                                                       FString filePath, bool& success)
{
    TArray<uint8> Bytes;
    success = FFileHelper::loadFileToBytes(Bytes, resolvePath(directoryType, filePath));
    return Bytes;
}

void UFileFunctionsCorvane::writeBytesToFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                             TArray<uint8> bytes, bool& success)
{
    // Without the append flag an existing file is overwritten; addBytesToFile is the one that
    // keeps the old contents.
    success = FFileHelper::saveBytesToFile(bytes, resolvePath(directoryType, filePath), IFileManager::Get(),
                                           FILEWRITE_None);
}

void UFileFunctionsCorvane::addBytesToFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                           TArray<uint8> bytes, bool& success)
{
    IFileManager& FileManager = IFileManager::Get();
    std::unique_ptr<FArchive> Writer = FileManager.createFileWriter(resolvePath(directoryType, filePath),
                                                                    FILEWRITE_Append);
    if (!Writer)
    {
        success = false;
        return;
    }
    // Moves to the end explicitly, so the new bytes land behind the existing ones.
    Writer->seekTo(Writer->totalSize());
    Writer->serializeBytes(bytes.GetData(), bytes.Num());
    // A failed write or close is a failure, not a success with bytes missing.
    success = Writer->closeArchive();
}

void UFileFunctionsCorvane::stringToBase64String(FString string, FString& base64String)
{
    base64String.Empty();
    // Base64 covers the UTF-8 bytes and not the wide characters: a single é becomes the bytes C3
    // A9 and then "w6k=". base64StringToString reverses the same two steps.
    const std::string Utf8 = wideToUtf8Converter(string);
    base64String = base64Encode(reinterpret_cast<const uint8*>(Utf8.data()), static_cast<int64>(Utf8.size()));
}

void UFileFunctionsCorvane::base64StringToString(FString& string, FString base64String)
{
    string.Empty();
    TArray<uint8> Bytes;
    // Undecodable input leaves string empty. There is no success flag, so the caller cannot tell
    // this from encoded empty text.
    if (!base64Decode(base64String, Bytes))
        return;
    // The text ends at the first zero byte of the decoded data.
    Bytes.Add(0);
    // The converter receives a pointer without a length, so the zero added above is what stops it
    // at the end of the decoded bytes.
    string = utf8ToWideConverter(reinterpret_cast<const char*>(Bytes.GetData()));
}

void UFileFunctionsCorvane::bytesToBase64String(TArray<uint8> bytes, FString& base64String)
{
    base64String.Empty();
    base64String = base64Encode(bytes);
}

TArray<uint8> UFileFunctionsCorvane::base64StringToBytes(EFileFunctionsCorvaneDirectoryType, FString base64String,
                                                         bool& success)
{
    TArray<uint8> Bytes;
    success = base64Decode(base64String, Bytes);
    return Bytes;
}

void UFileFunctionsCorvane::fileToBase64String(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                               bool& success, FString& base64String, FString& fileName)
{
    base64String.Empty();
    const FString FullPath = resolvePath(directoryType, filePath);
    TArray<uint8> Bytes;
    if (!FFileHelper::loadFileToBytes(Bytes, FullPath))
    {
        success = false;
        return;
    }
    // Set only after the file was loaded; on failure fileName keeps the caller's value while
    // base64String is already empty.
    fileName = cleanFileName(FullPath);
    base64String = base64Encode(Bytes);
    success = true;
}

void UFileFunctionsCorvane::getMD5FromFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                           bool& success, FString& MD5)
{
    MD5.Empty();
    IFileManager& FileManager = IFileManager::Get();
    std::unique_ptr<FArchive> Reader =
        FileManager.createFileReader(resolvePath(directoryType, filePath), FILEREAD_None);
    if (!Reader)
    {
        success = false;
        return;
    }
    const int64 Size = Reader->totalSize();
    const int64 Chunk = std::min<int64>(Size, 1024);
    uint8 Buffer[1024];
    int64 Pos = 0;
    FMD5 Md5;
    Md5.md5Init();
    // A file of 2500 bytes takes two passes of 1024 and leaves 452 for the tail below; one of 300
    // bytes has Chunk 300 and is done in one pass. The Size > 0 test matters for an empty file,
    // where Chunk is 0 and Pos would never advance.
    while (Size > 0 && Pos + Chunk <= Size)
    {
        Reader->serializeBytes(Buffer, Chunk);
        Pos += Chunk;
        Reader->seekTo(Pos);
        Md5.md5Update(Buffer, static_cast<uint64>(Chunk));
    }
    // The tail is shorter than Chunk, so it fits in Buffer. An empty file skips both reads and
    // gets the digest of no data.
    if (Size - Pos > 0)
    {
        Reader->serializeBytes(Buffer, Size - Pos);
        Md5.md5Update(Buffer, static_cast<uint64>(Size - Pos));
        Pos = Size;
    }
    // A read that failed after the file opened gives no digest of partial data.
    if (!Reader->closeArchive())
    {
        success = false;
        return;
    }
    uint8 Digest[16];
    Md5.md5Final(Digest);
    // Two digits per byte keep leading zeros, so 0x0a adds "0a" and the text is always 32
    // lower-case characters.
    for (const uint8 Byte : Digest)
        MD5 += stringFormat(TEXT("%02x"), Byte);
    success = true;
}
