/*
 * Builds the records that describe FTP requests to the worker thread. A function starts from a
 * record that carries only its command type and moves its arguments into the fields the worker
 * reads for that command; the other fields keep their defaults. Nothing is checked or sent here,
 * so a bad path or name shows only when the job runs. Fields are shared between commands with
 * different meanings, so a change of field here needs the same change in the worker's method.
 */
#include "TarnwickJobs.h"

namespace
{
FFTPJobDataStruct jobOf(EFTP_CommandType Type)
{
    FFTPJobDataStruct Job;
    Job.commandType = Type;
    return Job;
}
} // namespace

FFTPJobDataStruct TarnwickJobs::connect(FString domainOrIP, int32 port, FString user, FString password,
                                        bool writeLogs, bool tellServerToUseUTF8)
{
    FFTPJobDataStruct Job = jobOf(EFTP_CommandType::E_CONNECT);
    Job.domainOrIP = std::move(domainOrIP);
    Job.port = port;
    Job.user = std::move(user);
    Job.password = std::move(password);
    Job.writeLogs = writeLogs;
    Job.tellServerToUseUTF8 = tellServerToUseUTF8;
    return Job;
}

FFTPJobDataStruct TarnwickJobs::disconnect() { return jobOf(EFTP_CommandType::E_DISCONNECT); }

FFTPJobDataStruct TarnwickJobs::list(FString optionalDirectoryOrFile)
{
    FFTPJobDataStruct Job = jobOf(EFTP_CommandType::E_LIST);
    // Left empty, it makes ftpList send LIST without a path, which asks for the server's current
    // directory.
    Job.sourcePath = std::move(optionalDirectoryOrFile);
    return Job;
}

FFTPJobDataStruct TarnwickJobs::changeDirectory(FString directory)
{
    FFTPJobDataStruct Job = jobOf(EFTP_CommandType::E_CHANGE_WORKING_DIR);
    // ftpChangeDirectory takes its argument from targetPath, whereas ftpDelete reads sourcePath.
    Job.targetPath = std::move(directory);
    return Job;
}

FFTPJobDataStruct TarnwickJobs::downloadFile(bool resume, FString filePathWithFileOnServer, FString downloadDir,
                                             EFTP_ClientDirectoryType directoryType)
{
    FFTPJobDataStruct Job = jobOf(EFTP_CommandType::E_DOWNLOAD);
    Job.resume = resume;
    Job.sourcePath = std::move(filePathWithFileOnServer);
    // A directory, not a file: the worker appends the last part of the server path, so
    // "/pub/a.txt" into "Saved" becomes "Saved/a.txt".
    Job.targetPath = std::move(downloadDir);
    Job.directoryType = directoryType;
    return Job;
}

FFTPJobDataStruct TarnwickJobs::downloadDirectory(FString optionalFilePathOnServer, FString localDownloadDir,
                                                  EFTP_ClientDirectoryType directoryType, bool includingSubdirectories)
{
    FFTPJobDataStruct Job = jobOf(EFTP_CommandType::E_DOWNLOAD_DIR);
    Job.sourcePath = std::move(optionalFilePathOnServer);
    Job.targetPath = std::move(localDownloadDir);
    Job.directoryType = directoryType;
    // When false, directory lines in the listing are skipped. There is no resume argument because
    // the walk sets resume itself on the files it collects.
    Job.includingSubdirectories = includingSubdirectories;
    return Job;
}

FFTPJobDataStruct TarnwickJobs::uploadFile(bool resume, FString localFilePathWithFile,
                                           EFTP_ClientDirectoryType directoryType, FString filePathOnServer)
{
    FFTPJobDataStruct Job = jobOf(EFTP_CommandType::E_UPLOAD);
    Job.resume = resume;
    Job.sourcePath = std::move(localFilePathWithFile);
    Job.directoryType = directoryType;
    Job.targetPath = std::move(filePathOnServer);
    return Job;
}

FFTPJobDataStruct TarnwickJobs::rename(FString oldFileName, FString newFileName)
{
    FFTPJobDataStruct Job = jobOf(EFTP_CommandType::E_RENAME);
    // ftpRename sends user after RNFR and newFileName after RNTO; swapping them would rename the
    // wrong way round.
    Job.user = std::move(oldFileName);
    Job.newFileName = std::move(newFileName);
    return Job;
}

FFTPJobDataStruct TarnwickJobs::deleteFile(FString fileName)
{
    FFTPJobDataStruct Job = jobOf(EFTP_CommandType::E_DELETE);
    // Sent after DELE as it stands, so a relative name counts from the server's current directory.
    Job.sourcePath = std::move(fileName);
    return Job;
}

FFTPJobDataStruct TarnwickJobs::command(FString command, FString optionalParamter)
{
    FFTPJobDataStruct Job = jobOf(EFTP_CommandType::E_COMMAND);
    Job.command = std::move(command);
    Job.commandParameter = std::move(optionalParamter);
    return Job;
}
