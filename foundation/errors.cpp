// The exceptions of the engine.
#include "foundation/errors.h"

// Hands out error messages and keeps the failed folder's path apart from its fixed message.
std::string Error::GetMessage() { return message_; }

std::string Error::GetMessage() const { return message_; }

UnableToCreateDirectory::UnableToCreateDirectory(std::string path)
    : Error("UNABLE_TO_CREATE_DIRECTORY"), path_(std::move(path)) {}
