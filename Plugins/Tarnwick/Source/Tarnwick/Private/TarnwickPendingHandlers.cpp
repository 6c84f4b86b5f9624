// Handlers not built yet: their command types reach nothing.
#include "TarnwickThread.h"

EFTP_IPType FTarnwickThread::getIPType() { return ipType; }
void FTarnwickThread::ftpConnect(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpDisconnect(FFTPJobDataStruct& job)
{
    transferPermitted = false;
    (void)job;
}
void FTarnwickThread::ftpCommand(FFTPJobDataStruct&) {}
TArray<FString> FTarnwickThread::ftpList(FFTPJobDataStruct&) { return {}; }
FString FTarnwickThread::ftpDownloadFile(FFTPJobDataStruct&) { return FString(); }
void FTarnwickThread::ftpDownloadDirectory(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpUpload(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpChangeDirectory(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpDelete(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpRename(FFTPJobDataStruct&) {}

#include "TarnwickBPLibrary.h"

void UTarnwickBPLibrary::breakDirectoryList(const EFTP_ClientParseDirectoryType, const FString, bool&, FString&,
                                            FString&, FString&, FString&, int64&, FString&, FString&, FString&,
                                            FString&)
{
}
FString UTarnwickBPLibrary::resolveHost(FString) { return FString(); }
