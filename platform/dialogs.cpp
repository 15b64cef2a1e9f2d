// Finding a layout by its id, and what its buttons answer.
#include "platform/dialogs.h"

namespace platform {

const DialogTemplate* FindDialogTemplate(std::span<const DialogTemplate> layouts, int id) {
  for (const DialogTemplate& layout : layouts) {
    if (layout.id == id) return &layout;
  }
  return nullptr;
}

std::optional<int> AnswerForControl(int controlId) {
  switch (controlId) {
    case kControlOk:
      return 1;
    case kControlCancel:
    case kControlForceQuit:
      return 0;
    default:
      return std::nullopt;
  }
}

}  // namespace platform
