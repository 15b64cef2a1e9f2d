// Runs the built yomite-data command from a test and captures what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ToolResult {
  int status = -1;
  std::string out;  // standard output; standard error goes to the test log
};

inline ToolResult RunTool(const std::string& arguments) {
  ToolResult result;
  const std::string command = std::string("'") + YOMITE_DATA_TOOL + "' " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.out.append(buffer, got);
  }
  const int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}
