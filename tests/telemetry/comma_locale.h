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
        saved_ = current ? current : "C";
        if (TryNames()) {
            return;
        }
#ifdef KESTRO_TEST_LOCALE_DIR
        const char* oldPath = std::getenv("LOCPATH");
        savedLocPath_ = oldPath ? oldPath : "";
        hadLocPath_ = oldPath != nullptr;
        setenv("LOCPATH", KESTRO_TEST_LOCALE_DIR, 1);
        changedLocPath_ = true;
        TryNames();
#endif
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, saved_.c_str());
        if (changedLocPath_) {
            if (hadLocPath_) {
                setenv("LOCPATH", savedLocPath_.c_str(), 1);
            } else {
                unsetenv("LOCPATH");
            }
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // True when a comma-decimal locale is in force.
    bool active() const {
        return !name_.empty();
    }
    const std::string& name() const {
        return name_;
    }

  private:
    bool TryNames() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                const std::lconv* conv = std::localeconv();
                if (conv && conv->decimal_point && std::string(conv->decimal_point) == ",") {
                    name_ = name;
                    return true;
                }
            }
        }
        std::setlocale(LC_ALL, saved_.c_str());
        return false;
    }

    std::string saved_;
    std::string name_;
    std::string savedLocPath_;
    bool hadLocPath_ = false;
    bool changedLocPath_ = false;
};

}  // namespace kestro::test
