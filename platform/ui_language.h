// The user-interface language, chosen once at start-up from the user's locale, and the
// translators that give the interface its texts in it.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <memory>

class QTranslator;

namespace kestro {

// Texts are Korean when the language is kLanguageKorean and English otherwise (Japanese
// has translations only for texts that have no English original of their own); the map and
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

// The code of the translation files of a language: "ko", "ja", and "en" for English and
// every other language.
QString TranslationCode(UiLanguage language);

// The interface's translator for a language: "<folder>/kestro_<code>.qm", the one catalogue
// that holds every text of every window, dialog and box, installed in the application for as
// long as this object lives. Other files of the folder are never loaded. Needs the
// application object. Tests switch the language with one of these in a scope.
class InterfaceTranslators {
  public:
    explicit InterfaceTranslators(UiLanguage language,
                                  const QString& folder = QStringLiteral(":/i18n"));
    ~InterfaceTranslators();  // removes it again
    InterfaceTranslators(const InterfaceTranslators&) = delete;
    InterfaceTranslators& operator=(const InterfaceTranslators&) = delete;

    // The file installed (none when the language has no catalogue in the folder).
    const QStringList& Files() const { return m_files; }

  private:
    QStringList m_files;
    std::unique_ptr<QTranslator> m_translator;  // installed while set
};

}  // namespace kestro
