#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "UObject/Class.h"

// How a path argument is taken.
enum class EFileFunctionsCorvaneDirectoryType : uint8
{
    // Under the project directory: the project directory followed directly by the path.
    E_gd = 0,
    // As given: an absolute path, or a path relative to the executable's directory.
    E_ad = 1,
};

// The encoding of writeStringToFile, in the order of the engine's string writer.
enum class EFileFunctionsCorvaneEncodingOptions : uint8
{
    E_AutoDetect = 0,
    E_ForceAnsi = 1,
    E_ForceUnicode = 2,
    E_ForceUTF8 = 3,
    E_ForceUTF8WithoutBOM = 4,
};

// Local files for scripts. Every function runs at once on its caller's thread, keeps nothing between calls and
// logs nothing: failure shows only in a result or a success output, and an output not reached keeps the
// caller's value.
class UFileFunctionsCorvane : public UObject
{
    DECLARE_ENGINE_CLASS(UFileFunctionsCorvane, UObject)
public:
    explicit UFileFunctionsCorvane(const FObjectInitializer& Initializer);
    // The class has no members to set.
    explicit UFileFunctionsCorvane(FVTableHelper& Helper);
    ~UFileFunctionsCorvane() override;

    // Files and directories as objects.
    static bool fileExists(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath);
    static bool directoryExists(EFileFunctionsCorvaneDirectoryType directoryType, FString path);
    static int64 fileSize(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath);
    static bool deleteFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath);
    static bool moveFile(EFileFunctionsCorvaneDirectoryType directoryTypeTo, FString filePathTo,
                         EFileFunctionsCorvaneDirectoryType directoryTypeFrom, FString filePathFrom);
    static bool isReadOnly(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath);
    static bool setReadOnly(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath, bool bNewReadOnlyValue);
    static FDateTime getTimeStamp(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath);
    static FDateTime getAccessTimeStamp(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath);
    static void setTimeStamp(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath, FDateTime DateTime);
    static FString getFilenameOnDisk(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath);
    static bool createDirectory(EFileFunctionsCorvaneDirectoryType directoryType, FString path);
    static bool deleteDirectory(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath);
    static void getAllFilesFromDirectory(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                         int32& count, TArray<FString>& files, TArray<FString>& filePaths,
                                         FString fileType, bool listFiles, bool listDirectories);

    // Contents, encodings, Base64 and MD5.
    static void readStringFromFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath, bool& success,
                                   FString& data);
    static void writeStringToFile(EFileFunctionsCorvaneDirectoryType directoryType, FString data, FString filePath,
                                  EFileFunctionsCorvaneEncodingOptions fileEncoding, bool& success);
    static TArray<uint8> readBytesFromFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                           bool& success);
    static void writeBytesToFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath,
                                 TArray<uint8> bytes, bool& success);
    static void addBytesToFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath, TArray<uint8> bytes,
                               bool& success);
    static void stringToBase64String(FString string, FString& base64String);
    static void base64StringToString(FString& string, FString base64String);
    static void bytesToBase64String(TArray<uint8> bytes, FString& base64String);
    static TArray<uint8> base64StringToBytes(EFileFunctionsCorvaneDirectoryType directoryType, FString base64String,
                                             bool& success);
    static void fileToBase64String(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath, bool& success,
                                   FString& base64String, FString& fileName);
    static void getMD5FromFile(EFileFunctionsCorvaneDirectoryType directoryType, FString filePath, bool& success,
                               FString& MD5);

    // The full path that a function hands to the engine (not visible to scripts).
    static FString resolvePath(EFileFunctionsCorvaneDirectoryType directoryType, const FString& path);
};
