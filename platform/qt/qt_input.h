// How Qt's input translates into the shell's events and client coordinates.
#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <Qt>
#include <optional>
#include <vector>

#include "platform/shell_events.h"

namespace platform::qt {

// The engine's key for a Qt key code: both Enter keys are Enter, letters keep their letter,
// anything else the engine does not know is Other.
Key TranslateKey(int qtKey);

// The Qt key codes that stand for an engine key in a shortcut (both Enter keys for Enter).
std::vector<int> QtKeysFor(Key key);

// The modifiers of a chord.
uint8_t TranslateModifiers(Qt::KeyboardModifiers modifiers);

// One Qt mouse button, or nullopt for a button the engine has no place for.
std::optional<MouseButton> TranslateButton(Qt::MouseButton button);
// The held-button mask.
uint8_t TranslateButtons(Qt::MouseButtons buttons);

// Where a client-size picture goes inside `area`: scaled to fit with its aspect kept and
// centred (bars on two sides when the aspects differ).
QRect LetterboxRect(QSize client, QSize area);

// A widget position back in client pixels: the picture occupies `shown` of the widget. The
// pixel under the pointer is the floor, so the bars map outside the client.
Point MapToClient(QPointF widgetPosition, QRect shown, QSize client);

}  // namespace platform::qt
