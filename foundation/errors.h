// The exceptions the engine throws: a save folder that cannot be made, a player who gives
// up on a file, a failing sound device.
#pragma once

#include <string>
#include <utility>

// Base of the errors that carry a message; the frame loop catches it around every tick.
// The message is text in the engine's code page.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;
  virtual ~Error() = default;

  // Both forms hand out a copy of the message.
  virtual std::string GetMessage();
  virtual std::string GetMessage() const;

 private:
  std::string message_;
};

// The save folder could neither be created nor found.
class UnableToCreateDirectory : public Error {
 public:
  explicit UnableToCreateDirectory(std::string path);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The player chose to end the program after a file error; the quit message has already
// been posted when this is thrown.
class TFileError {};

// The sound device failed.
class TBrantisError {
 public:
  class TBrantisCriticalError {};
};
