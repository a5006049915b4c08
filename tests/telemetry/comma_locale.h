// Switches the C library's locale to one that writes decimals with a comma (German, or
// French), for as long as it lives. The locale is taken from the system or, when the system
// has none installed, from the copy the test build generates (LOCPATH).
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

namespace kestro::test {

class CommaLocale {
  public:
    CommaLocale() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_saved = current ? current : "C";
        if (TryNames()) {
            return;
        }
#ifdef KESTRO_TEST_LOCALE_DIR
        const char* oldPath = std::getenv("LOCPATH");
        m_savedLocPath = oldPath ? oldPath : "";
        m_hadLocPath = oldPath != nullptr;
        setenv("LOCPATH", KESTRO_TEST_LOCALE_DIR, 1);
        m_changedLocPath = true;
        TryNames();
#endif
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, m_saved.c_str());
        if (m_changedLocPath) {
            if (m_hadLocPath) {
                setenv("LOCPATH", m_savedLocPath.c_str(), 1);
            } else {
                unsetenv("LOCPATH");
            }
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // True when a comma-decimal locale is in force.
    bool active() const {
        return !m_name.empty();
    }
    const std::string& name() const {
        return m_name;
    }

  private:
    bool TryNames() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                const std::lconv* conv = std::localeconv();
                if (conv && conv->decimal_point && std::string(conv->decimal_point) == ",") {
                    m_name = name;
                    return true;
                }
            }
        }
        std::setlocale(LC_ALL, m_saved.c_str());
        return false;
    }

    std::string m_saved;
    std::string m_name;
    std::string m_savedLocPath;
    bool m_hadLocPath = false;
    bool m_changedLocPath = false;
};

}  // namespace kestro::test
