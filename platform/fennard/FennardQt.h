#pragma once

// The window side of the library for the Qt program: how a widget becomes a
// window id that drawing handles can present into, and how posted messages
// reach the user-interface thread. User-interface thread only. The playback
// core never includes this.

#include "AVShow.h"

class QWidget;

// Registers the widget as a window (its native object is the widget) and
// keeps the registry's client size current; the id is unregistered when the
// widget is destroyed. proc receives the messages posted to the id.
FENNARD_API HWND FennardRegisterWidget(QWidget* widget, WindowProc proc = {});
// Posted messages are dispatched on the Qt application's thread from now on.
FENNARD_API void FennardInstallMessageDelivery();
