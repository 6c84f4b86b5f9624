// Handlers not built yet: their command types reach nothing.
#include "TarnwickThread.h"

TArray<FString> FTarnwickThread::ftpList(FFTPJobDataStruct&) { return {}; }
FString FTarnwickThread::ftpDownloadFile(FFTPJobDataStruct&) { return FString(); }
void FTarnwickThread::ftpDownloadDirectory(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpUpload(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpChangeDirectory(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpDelete(FFTPJobDataStruct&) {}
void FTarnwickThread::ftpRename(FFTPJobDataStruct&) {}

#include "TarnwickBPLibrary.h"


#include "DNSClientFTP.h"

IMPLEMENT_ENGINE_CLASS(UDNSClientFTP, "/Script/Tarnwick", CLASS_None)

FString dnsServerSetting() { return FString(TEXT("8.8.8.8")); }
UDNSClientFTP::UDNSClientFTP(const FObjectInitializer& Initializer) : UObject(Initializer) {}
UDNSClientFTP::UDNSClientFTP(FVTableHelper& Helper) : UObject(Helper) {}
UDNSClientFTP::~UDNSClientFTP() = default;
void UDNSClientFTP::resolve(ISocketSubsystem*, FString, bool, FString) {}
FString UDNSClientFTP::getResolvedIP() { return FString(); }
