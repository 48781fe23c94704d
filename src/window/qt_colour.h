#pragma once
// The rules' colours as Qt paints them.
#include "play/colours.h"

#include <QColor>

inline QColor toQColor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }
