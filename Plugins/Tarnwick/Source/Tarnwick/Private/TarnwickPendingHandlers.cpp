// Handlers not built yet: their command types reach nothing.
#include "TarnwickThread.h"

void FTarnwickThread::ftpDownloadDirectory(FFTPJobDataStruct&) {}

#include "DNSClientFTP.h"

IMPLEMENT_ENGINE_CLASS(UDNSClientFTP, "/Script/Tarnwick", CLASS_None)

FString dnsServerSetting() { return FString(TEXT("8.8.8.8")); }
UDNSClientFTP::UDNSClientFTP(const FObjectInitializer& Initializer) : UObject(Initializer) {}
UDNSClientFTP::UDNSClientFTP(FVTableHelper& Helper) : UObject(Helper) {}
UDNSClientFTP::~UDNSClientFTP() = default;
void UDNSClientFTP::resolve(ISocketSubsystem*, FString, bool, FString) {}
FString UDNSClientFTP::getResolvedIP() { return FString(); }
