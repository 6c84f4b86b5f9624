// Handlers not built yet: their command types reach nothing.
#include "TarnwickThread.h"

TArray<FString> FTarnwickThread::ftpList(FFTPJobDataStruct&) { return {}; }
FString FTarnwickThread::ftpDownloadFile(FFTPJobDataStruct&) { return FString(); }
void FTarnwickThread::ftpDownloadDirectory(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpUpload(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpChangeDirectory(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpDelete(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpRename(FFTPJobDataStruct&) {}
