#pragma once

#include "TarnwickTypes.h"

// The job record of each request, as both its static function and its node factory queue it; a factory adds
// only its node's back-pointer. The parameters are those of the request, in its order.
namespace TarnwickJobs
{
FFTPJobDataStruct connect(FString domainOrIP, int32 port, FString user, FString password, bool writeLogs,
                          bool tellServerToUseUTF8);
FFTPJobDataStruct disconnect();
FFTPJobDataStruct list(FString optionalDirectoryOrFile);
FFTPJobDataStruct changeDirectory(FString directory);
FFTPJobDataStruct downloadFile(bool resume, FString filePathWithFileOnServer, FString downloadDir,
                               EFTP_ClientDirectoryType directoryType);
FFTPJobDataStruct downloadDirectory(FString optionalFilePathOnServer, FString localDownloadDir,
                                    EFTP_ClientDirectoryType directoryType, bool includingSubdirectories);
// The local file is the source and the server path the target, the other way round from a download.
FFTPJobDataStruct uploadFile(bool resume, FString localFilePathWithFile, EFTP_ClientDirectoryType directoryType,
                             FString filePathOnServer);
// The record has no field of its own for the old name; it travels in user.
FFTPJobDataStruct rename(FString oldFileName, FString newFileName);
FFTPJobDataStruct deleteFile(FString fileName);
FFTPJobDataStruct command(FString command, FString optionalParamter);
} // namespace TarnwickJobs
