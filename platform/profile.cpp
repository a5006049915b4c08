/*
 * Reads and writes integers in an INI file through QSettings. Both directions resolve the section
 * with StoredSection, so that an existing section keeps its spelling, and both call sync() to
 * exchange changes with the file.
 */
#include "platform/profile.h"

#include <QSettings>
#include <QStandardPaths>

namespace kestro {

Profile::Profile()
    : Profile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              QStringLiteral("/Kestro/Kestro.conf")) {}

Profile::Profile(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

// Defined here because destroying the unique_ptr needs the complete QSettings type, which the
// header only declares.
Profile::~Profile() = default;

QString Profile::FilePath() const {
    return m_settings->fileName();
}

QString Profile::StoredSection(const QString& section) const {
    const QStringList groups = m_settings->childGroups();
    for (const QString& group : groups) {
        if (group.compare(section, Qt::CaseInsensitive) == 0) {
            return group;
        }
    }
    return section;
}

int Profile::GetInt(const QString& section, const QString& key, int defaultValue) const {
    m_settings->sync();  // another copy of the program may have written meanwhile
    // A missing key gives an invalid QVariant, whose toInt() clears ok, as does text such as
    // "fast".
    const QVariant value = m_settings->value(StoredSection(section) + u'/' + key);
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : defaultValue;
}

bool Profile::WriteInt(const QString& section, const QString& key, int value) {
    m_settings->setValue(StoredSection(section) + u'/' + key, value);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

}  // namespace kestro
