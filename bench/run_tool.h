// The built tool started as a process, for the benchmarks that time whole jobs.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

// One run of the tool (QUORVANE_TOOL) with these arguments; false when it fails.
inline bool RunTool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), QUORVANE_TOOL);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, QUORVANE_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
