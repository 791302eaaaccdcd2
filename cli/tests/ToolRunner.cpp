/*
 * Starts the tool at TAVRIN_CLI_PATH with posix_spawn, without a shell, and sends its standard
 * output and error to numbered files in a scratch folder. It then waits for the child and reads
 * both files into an Output.
 */
#include "ToolRunner.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <fcntl.h>

#include "FileContents.h"

extern char** environ;

nlohmann::ordered_json ToolRunner::Output::Json() const {
  // With exceptions turned off, input that is not valid JSON gives a discarded value instead of
  // throwing.
  return nlohmann::ordered_json::parse(out, nullptr, false);
}

ToolRunner::Output ToolRunner::Run(const std::vector<std::string>& arguments, const std::string& scratchFolder) {
  // The atomic counter gives every run its own .out and .err names, even when runs share a folder
  // or a thread.
  static std::atomic<int> runNumber{0};
  const std::string stem = scratchFolder + "/run" + std::to_string(runNumber++);
  const std::string outPath = stem + ".out";
  const std::string errPath = stem + ".err";

  std::vector<std::string> argvStrings{TAVRIN_CLI_PATH};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers point into argvStrings, which must stay alive and unchanged until posix_spawn
  // returns.
  for (std::string& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  Output output;
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // If the spawn fails, the Output keeps exitStatus -1 and empty text.
  if (spawned != 0) return output;

  int status = 0;
  // A child killed by a signal leaves exitStatus at -1.
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) output.exitStatus = WEXITSTATUS(status);
  output.out = tavrintest::ReadFileText(outPath);
  output.err = tavrintest::ReadFileText(errPath);
  return output;
}
