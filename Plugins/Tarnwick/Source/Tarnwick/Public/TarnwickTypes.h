/*
 * Gives the plugin's FTP commands one shared vocabulary: byte-sized enumerations, and one flat
 * request structure that holds the parameters of all the commands side by side. The command type
 * tells a reader of a request which of its fields count. The node classes are only declared here,
 * which is enough for pointers to them and keeps their headers out of this one.
 */
#pragma once

#include "CoreMinimal.h"

class UFTP_ConnectAsyncNode;
class UFTP_DisconnectAsyncNode;
class UFTP_ListDirAsyncNode;
class UFTP_ChangeDirAsyncNode;
class UFTP_DownloadFileAsyncNode;
class UFTP_DownloadDirAsyncNode;
class UFTP_UploadFileAsyncNode;
class UFTP_RenameAsyncNode;
class UFTP_DeleteAsyncNode;
class UFTP_CommandAsyncNode;

enum class EFTP_CommandType : uint8
{
    E_NONE = 0,
    E_CONNECT = 1,
    E_DISCONNECT = 2,
    E_LIST = 3,
    E_CHANGE_WORKING_DIR = 4,
    E_DOWNLOAD = 5,
    E_DOWNLOAD_DIR = 6,
    E_UPLOAD = 7,
    E_RENAME = 8,
    E_DELETE = 9,
    E_FILE_INFO = 10,
    E_COMMAND = 11,
};

enum class EFTP_DataMode : uint8
{
    E_NONE = 0,
    E_ASCII = 1,
    E_BINARY = 2,
};

enum class EFTP_IPType : uint8
{
    E_NONE = 0,
    E_IPv4 = 1,
    E_IPv6 = 2,
};

enum class EFTP_ClientDirectoryType : uint8
{
    E_gd = 0,
    E_ad = 1,
};

enum class EFTP_ClientParseDirectoryType : uint8
{
    E_LINUX = 0,
    E_WINDOWS = 1,
};

enum class ESocketPlatformFTP : uint8
{
    DEFAULT = 0,
    SYSTEM = 1,
};

// One request to the worker. Each command reads only the fields it needs; the others keep their defaults.
struct FFTPJobDataStruct
{
    // Plain pointers: copying the structure copies the addresses, and destroying it destroys no
    // node.
    UFTP_ConnectAsyncNode* connectNode = nullptr;
    UFTP_DisconnectAsyncNode* disconnectNode = nullptr;
    UFTP_ListDirAsyncNode* listDirNode = nullptr;
    UFTP_ChangeDirAsyncNode* changeDirNode = nullptr;
    UFTP_DownloadFileAsyncNode* downloadFileNode = nullptr;
    UFTP_DownloadDirAsyncNode* downloadDirNode = nullptr;
    UFTP_UploadFileAsyncNode* uploadFileNode = nullptr;
    UFTP_RenameAsyncNode* renameNode = nullptr;
    UFTP_DeleteAsyncNode* deleteNode = nullptr;
    UFTP_CommandAsyncNode* commandNode = nullptr;
    // Starts as E_NONE, so a request whose command was never set names no operation.
    EFTP_CommandType commandType = EFTP_CommandType::E_NONE;
    FString domainOrIP;
    // Also the old name of a rename.
    FString user;
    FString newFileName;
    FString password;
    FString sourcePath;
    FString targetPath;
    FString command;
    FString commandParameter;
    // The standard FTP control port.
    int32 port = 21;
    // 64 bits wide, since an int32 byte count ends at 2,147,483,647, just under 2 GiB.
    int64 remoteFileSize = 0;
    EFTP_ClientDirectoryType directoryType = EFTP_ClientDirectoryType::E_gd;
    bool includingSubdirectories = false;
    bool resume = false;
    bool writeLogs = false;
    bool tellServerToUseUTF8 = true;
};
