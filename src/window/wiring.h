#pragma once
// Connects each control's event to the one Instrument call it stands for, then raises the open
// events of the controls and of the window, in creation order.
#include "play/instrument.h"

#include <QObject>
#include <QWidget>

// Wires every control in content to instrument. context owns the connections: they end with it.
void wireControls(QWidget& content, Instrument& instrument, QObject& context);
