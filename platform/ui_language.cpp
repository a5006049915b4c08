/*
 * Turns the system locale into one of four language values, and such a value into the name of the
 * single catalogue to load. InterfaceTranslators ties that catalogue's installation to its own
 * lifetime, so the application object must exist before it and outlive it.
 */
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
    // Reached by a break or by a value outside the enum, so each input yields a file code.
    return QStringLiteral("en");
}

InterfaceTranslators::InterfaceTranslators(UiLanguage language, const QString& folder) {
    const QString name =
        QStringLiteral("kestro_") + TranslationCode(language) + QStringLiteral(".qm");
    auto translator = std::make_unique<QTranslator>();
    // Installed only after a successful load; on failure the local translator is freed and Files()
    // stays empty.
    if (translator->load(QDir(folder).filePath(name)) &&
        QCoreApplication::installTranslator(translator.get())) {
        m_files << name;
        m_translator = std::move(translator);
    }
}

InterfaceTranslators::~InterfaceTranslators() {
    // Null when nothing was installed. Members are destroyed after this body, so the translator is
    // still alive while it is removed.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
    }
}

}  // namespace kestro
