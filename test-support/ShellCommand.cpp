/*
 * Runs a command through popen and reads its standard output until end of file, builds
 * shell-quoted words, and joins the two in Available, which asks the shell's command -v.
 */
#include "ShellCommand.h"

#include <sys/wait.h>

#include <cstdio>

namespace tavrintest {

ShellCommand::Output ShellCommand::Run(const std::string& command, Errors errors) {
  Output result;
  // The redirection is appended after the whole command, so it applies to the end of a pipeline.
  const std::string redirected = command + (errors == Errors::kMerged ? " 2>&1" : " 2>/dev/null");
  std::FILE* pipe = ::popen(redirected.c_str(), "r");
  // When popen fails, the status stays at -1 and the text stays empty.
  if (pipe == nullptr) return result;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.text.append(buffer, got);
  const int status = ::pclose(pipe);
  // A command killed by a signal reports -1 instead of an exit code.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ShellCommand::Quoted(const std::string& text) {
  std::string quoted = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool ShellCommand::Available(const std::string& name) { return Run("command -v " + Quoted(name)).status == 0; }

}  // namespace tavrintest
