#include "platform/ui_language.h"

namespace kestro {

UiLanguage LanguageFromName(QStringView iso639) {
    if (iso639 == u"ko") {
        return kLanguageKorean;
    }
    if (iso639 == u"en") {
        return kLanguageEnglish;
    }
    if (iso639 == u"ja") {
        return kLanguageJapanese;
    }
    return kLanguageOther;
}

QString LanguageNameOf(const QLocale& locale) {
    return QLocale::languageToCode(locale.language());
}

UiLanguage SystemLanguage() {
    return LanguageFromName(LanguageNameOf(QLocale::system()));
}

}  // namespace kestro
