/*
 * Words the outcome of a backup for the user, in Korean or English. Reason picks a pair of
 * sentences for the status, and BackupFailureNotice puts the chosen language under a heading and
 * sometimes adds the system's message.
 */
#include "archive/backup_texts.h"

#include <system_error>

namespace kestro {

namespace {

struct ReasonTexts {
    const char* korean;
    const char* english;
};

ReasonTexts Reason(CopyStatus status) {
    switch (status) {
        case CopyStatus::NoSource:
            return {"카드에서 이 녹화의 파일을 찾을 수 없습니다.",
                    "No file of this recording on the card."};
        case CopyStatus::SourceMissing:
            return {"녹화 파일이 카드에 없습니다.", "The recording is no longer on the card."};
        case CopyStatus::SourceUnreadable:
            return {"녹화 파일을 읽을 수 없습니다.", "The recording cannot be read."};
        case CopyStatus::TargetFolderMissing:
            return {"저장 폴더가 없습니다.", "The target folder does not exist."};
        case CopyStatus::TargetNotWritable:
            return {"저장 폴더에 쓸 수 없습니다.", "The target folder is not writable."};
        case CopyStatus::DiskFull:
            return {"디스크 공간이 부족합니다.", "The target disk is full."};
        case CopyStatus::PathTooLong:
            return {"저장 경로가 너무 깁니다.", "The target path is too long."};
        // A status without a sentence of its own ends at the general one below. Ok and Cancelled
        // do not get here from BackupFailureNotice, which returns before asking.
        case CopyStatus::WriteFailed:
        case CopyStatus::Ok:
        case CopyStatus::Cancelled:
            break;
    }
    return {"녹화를 저장할 수 없습니다.", "The copy could not be written."};
}

}  // namespace

std::string BackupFailureNotice(const CopyResult& result, bool korean) {
    // An empty text means there is no failure to tell: a cancel was the user's own wish.
    if (result.status == CopyStatus::Ok || result.status == CopyStatus::Cancelled) {
        return {};
    }
    const ReasonTexts reason = Reason(result.status);
    std::string text = korean ? "\n녹화 저장에 실패했습니다.\n" : "\nThe backup failed.\n";
    text += korean ? reason.korean : reason.english;
    // The system's own words where the reason above is a general one.
    if ((result.status == CopyStatus::WriteFailed ||
         result.status == CopyStatus::SourceUnreadable) &&
        result.systemError != 0) {
        // This message comes from the system, so the korean flag has no effect on its language.
        text += "\n(" + std::generic_category().message(result.systemError) + ")";
    }
    return text;
}

std::string BackupProgressTitle(bool korean) {
    return korean ? "녹화 저장 중" : "Backing up";
}

}  // namespace kestro
