// Translation of Qt input into the shell's terms.
#include "platform/qt/qt_input.h"

#include <cmath>

namespace platform::qt {

namespace {

// Qt key code and engine key; an engine key may have several Qt keys.
struct KeyPair {
  int qt;
  Key key;
};
// Read both ways: TranslateKey looks up the Qt side, QtKeysFor gathers every row with the engine
// key, so a second row for one engine key also adds a shortcut.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Return, Key::Enter},    {Qt::Key_Enter, Key::Enter},
    {Qt::Key_Space, Key::Space},     {Qt::Key_Escape, Key::Escape},
    {Qt::Key_Up, Key::Up},           {Qt::Key_Down, Key::Down},
    {Qt::Key_Left, Key::Left},       {Qt::Key_Right, Key::Right},
    {Qt::Key_PageUp, Key::PageUp},   {Qt::Key_PageDown, Key::PageDown},
    {Qt::Key_Control, Key::Control}, {Qt::Key_Alt, Key::Alt},
};

}  // namespace

Key TranslateKey(int qtKey) {
  for (const KeyPair& pair : kKeys) {
    if (pair.qt == qtKey) return pair.key;
  }
  // Qt's codes for A to Z are the ASCII capitals, so the cast to char loses nothing.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return LetterKey(static_cast<char>(qtKey));
  return Key::Other;
}

std::vector<int> QtKeysFor(Key key) {
  const auto value = static_cast<uint16_t>(key);
  // Letter keys hold their ASCII capital: 'C' gives Qt::Key_A + 2, which is Qt::Key_C.
  if (value >= 'A' && value <= 'Z') return {Qt::Key_A + (value - 'A')};
  std::vector<int> keys;
  for (const KeyPair& pair : kKeys) {
    if (pair.key == key) keys.push_back(pair.qt);
  }
  // Empty for a key with no row, and AcceleratorsChanged then makes no shortcut for it.
  return keys;
}

// Meta and keypad flags are dropped, so keypad Enter with Alt makes the same chord as Alt+Enter.
uint8_t TranslateModifiers(Qt::KeyboardModifiers modifiers) {
  uint8_t result = kNoModifier;
  if (modifiers & Qt::ControlModifier) result |= kCtrl;
  if (modifiers & Qt::AltModifier) result |= kAlt;
  if (modifiers & Qt::ShiftModifier) result |= kShift;
  return result;
}

std::optional<MouseButton> TranslateButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    case Qt::BackButton:
      return MouseButton::Extra1;
    case Qt::ForwardButton:
      return MouseButton::Extra2;
    default:
      return std::nullopt;
  }
}

uint8_t TranslateButtons(Qt::MouseButtons buttons) {
  uint8_t mask = 0;
  for (Qt::MouseButton b :
       {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton}) {
    // The dereference relies on TranslateButton having a case for each button listed above.
    if (buttons & b) mask |= ButtonBit(*TranslateButton(b));
  }
  return mask;
}

QRect LetterboxRect(QSize client, QSize area) {
  if (client.isEmpty() || area.isEmpty()) return {};
  // An 800x600 client in a 1920x1080 area becomes 1440x1080 at x = 240, y = 0.
  const QSize fitted = client.scaled(area, Qt::KeepAspectRatio);
  return {(area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2,
          fitted.width(), fitted.height()};
}

Point MapToClient(QPointF widgetPosition, QRect shown, QSize client) {
  // Also keeps the divisions below from dividing by zero.
  if (shown.isEmpty()) return {};
  const double x = (widgetPosition.x() - shown.x()) * client.width() / shown.width();
  const double y = (widgetPosition.y() - shown.y()) * client.height() / shown.height();
  // A cast alone rounds toward zero: with that 1440-wide picture, widget x 239 gives -0.56, which
  // would land on client column 0 instead of -1.
  return {static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))};
}

}  // namespace platform::qt
