// Handlers not built yet: their command types reach nothing.
#include "TarnwickThread.h"

void FTarnwickThread::ftpDownloadDirectory(FFTPJobDataStruct&) {}
