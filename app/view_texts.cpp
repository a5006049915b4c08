#include "app/view_texts.h"

namespace kestro {

namespace {
QString Pick(UiLanguage language, const char* english, const char* korean) {
    return QString::fromUtf8(UsesKoreanTexts(language) ? korean : english);
}
}  // namespace

QString AlreadyRunningText() {
    return QStringLiteral("The program is already running.");
}

QString ExitQuestionText(UiLanguage language) {
    return Pick(language, "Are you sure you want to quit ?", "종료하시겠습니까?");
}

QString LoadingText(UiLanguage language) {
    return Pick(language, "The item is being loaded.", "항목을 불러오고 있습니다.");
}

QString CannotChangeDuringPlaybackText(UiLanguage language) {
    return Pick(language, "\n\nIt cannot be changed during playback.",
                "\n\n재생 중에는 변경 할 수 없습니다.");
}

QString PleaseWaitText(UiLanguage language) {
    return Pick(language, "\n\nPlease wait.", "\n\n잠시만 기다려 주세요.");
}

DecodingMode NextDecodingMode(const QString& shown) {
    if (shown == QStringLiteral("S/W")) {
        return {QStringLiteral("H/W"), false};
    }
    return {QStringLiteral("S/W"), true};
}

}  // namespace kestro
