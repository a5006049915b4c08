// Readable GoogleTest output for Qt's value types, Qt GUI ones included.
#pragma once

#include <QColor>

#include <ostream>

#include "tests/app/qt_print.h"

inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << c.name(QColor::HexArgb).toStdString();
}
