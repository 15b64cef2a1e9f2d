#include "platform/qt/toolkit_start.h"

#include <unistd.h>

#include <QApplication>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <string>
#include <vector>

namespace platform::qt {
namespace {

// A message Qt gave while starting, with the context's texts copied (Qt's own die with the
// call that gave them).
struct HeldMessage {
  QtMsgType type;
  std::string file;
  std::string function;
  std::string category;
  int line;
  QString text;
};

// The start's state: one start at a time, and a message handler is a plain function.
struct StartState {
  std::string platforms;
  int failureStatus = 1;
  std::vector<HeldMessage> held;
};
std::optional<StartState> state;

// Says the player's line and ends the process, without the toolkit's teardown of a platform
// that never started.
[[noreturn]] void EndTheStart(std::string_view why) {
  const std::string line = "yomite: the toolkit cannot start on the platform \"" +
                           state->platforms + "\": " + std::string(why) + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  _exit(state->failureStatus);
}

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const std::string words = text.trimmed().toStdString();
    EndTheStart(words.substr(0, words.find('\n')));
  }
  state->held.push_back({type, context.file ? context.file : "",
                         context.function ? context.function : "",
                         context.category ? context.category : "", context.line, text});
}

}  // namespace

std::unique_ptr<QApplication> StartToolkit(int& argc, char** argv, std::string_view platforms,
                                           int failureStatus) {
  state.emplace(StartState{std::string(platforms), failureStatus, {}});
  const QtMessageHandler before = qInstallMessageHandler(HoldOrEnd);
  auto application = std::make_unique<QApplication>(argc, argv);
  if (QGuiApplication::primaryScreen() == nullptr)
    EndTheStart("it gives no screen to open the window on");
  qInstallMessageHandler(before);
  for (const HeldMessage& message : state->held) {
    const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                     message.category.c_str());
    qt_message_output(message.type, context, message.text);
  }
  state.reset();
  return application;
}

}  // namespace platform::qt
