// The user-interface language, chosen once at start-up from the user's locale.
#pragma once

#include <QLocale>
#include <QStringView>

namespace kestro {

// Texts are Korean when the language is kLanguageKorean and English otherwise; the map and
// manual pages also have a Japanese version.
enum UiLanguage : int {
    kLanguageOther = 0,
    kLanguageKorean = 1,
    kLanguageEnglish = 2,
    kLanguageJapanese = 3,
};

// The language for an ISO 639 language name. The whole name is compared: "ko" is Korean,
// "kok" (Konkani) is another language.
UiLanguage LanguageFromName(QStringView iso639);

// The ISO 639 language name of a locale ("ko", "en", "kok"; "C" for the C locale).
QString LanguageNameOf(const QLocale& locale);

// The language of the user's locale (LC_ALL, then LC_MESSAGES, then LANG).
UiLanguage SystemLanguage();

// True when texts are to be shown in Korean.
inline bool UsesKoreanTexts(UiLanguage language) {
    return language == kLanguageKorean;
}

}  // namespace kestro
