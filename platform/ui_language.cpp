#include "platform/ui_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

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

QString TranslationCode(UiLanguage language) {
    switch (language) {
        case kLanguageKorean:
            return QStringLiteral("ko");
        case kLanguageJapanese:
            return QStringLiteral("ja");
        case kLanguageEnglish:
        case kLanguageOther:
            break;
    }
    return QStringLiteral("en");
}

InterfaceTranslators::InterfaceTranslators(UiLanguage language, const QString& folder) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*_") + TranslationCode(language) + QStringLiteral(".qm")},
                      QDir::Files, QDir::Name);
    for (const QString& name : names) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(dir.filePath(name)) &&
            QCoreApplication::installTranslator(translator.get())) {
            m_files << name;
            m_translators.push_back(std::move(translator));
        }
    }
}

InterfaceTranslators::~InterfaceTranslators() {
    for (const auto& translator : m_translators) {
        QCoreApplication::removeTranslator(translator.get());
    }
}

}  // namespace kestro
