#pragma once
// GoogleTest prints a QString as its text in a failure message, not as rows of "2-byte object"
// bytes: found by argument-dependent lookup wherever this header is included.
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
