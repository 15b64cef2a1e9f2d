// Translation of Qt input into the shell's terms.
#include "platform/qt/qt_input.h"

#include <algorithm>
#include <cmath>

namespace platform::qt {

namespace {

// Qt key code and engine key; an engine key may have several Qt keys.
struct KeyPair {
  int qt;
  Key key;
};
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
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return LetterKey(static_cast<char>(qtKey));
  return Key::Other;
}

std::vector<int> QtKeysFor(Key key) {
  const auto value = static_cast<uint16_t>(key);
  if (value >= 'A' && value <= 'Z') return {Qt::Key_A + (value - 'A')};
  std::vector<int> keys;
  for (const KeyPair& pair : kKeys) {
    if (pair.key == key) keys.push_back(pair.qt);
  }
  return keys;
}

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
    if (buttons & b) mask |= ButtonBit(*TranslateButton(b));
  }
  return mask;
}

QRect LetterboxRect(QSize client, QSize area) {
  if (client.isEmpty() || area.isEmpty()) return {};
  const QSize fitted = client.scaled(area, Qt::KeepAspectRatio);
  return {(area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2,
          fitted.width(), fitted.height()};
}

namespace {

int DevicePixels(int logical, qreal ratio) { return qRound(logical * ratio); }

// The window manager's step in device pixels (none at one device pixel a logical pixel).
int SizeStep(qreal ratio) { return ratio == 1.0 ? 1 : std::max(1, qRound(ratio)); }

// The fewest logical pixels from a start below the answer that `fits`; a bounded search, as
// the device sizes of consecutive logical sizes meet every step within a few.
template <typename Fits>
int FewestLogical(int device, qreal ratio, Fits fits) {
  int logical = std::max(0, static_cast<int>(std::floor(device / ratio)) - 1);
  for (const int last = logical + 4 * SizeStep(ratio) + 4; logical < last; ++logical) {
    if (fits(logical)) return logical;
  }
  return logical;
}

}  // namespace

int PictureWidgetWidth(int pictureWidth, int leastWidth, qreal ratio) {
  if (ratio <= 0.0) return std::max(pictureWidth, leastWidth);
  const int least = std::max(pictureWidth, DevicePixels(leastWidth, ratio));
  return FewestLogical(least, ratio, [&](int width) {
    const int device = DevicePixels(width, ratio);
    return width >= leastWidth && device >= pictureWidth && device % SizeStep(ratio) == 0;
  });
}

int PictureWidgetHeight(int pictureHeight, int barHeight, qreal ratio) {
  if (ratio <= 0.0) return pictureHeight;
  return FewestLogical(pictureHeight, ratio, [&](int height) {
    const int window = DevicePixels(barHeight + height, ratio);
    return DevicePixels(height, ratio) >= pictureHeight &&
           DevicePixels(barHeight, ratio) + DevicePixels(height, ratio) <= window &&
           window % SizeStep(ratio) == 0;
  });
}

Point MapToClient(QPointF widgetPosition, QRect shown, QSize client) {
  if (shown.isEmpty()) return {};
  const double x = (widgetPosition.x() - shown.x()) * client.width() / shown.width();
  const double y = (widgetPosition.y() - shown.y()) * client.height() / shown.height();
  return {static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))};
}

}  // namespace platform::qt
