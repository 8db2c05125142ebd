// Runs the built mcuclean-cli as a child process, for the command-line tests.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace mcuclean::test {

// Starts mcuclean-cli with `args` and the descriptors `arrange` sets up on
// the spawn's file actions. Returns the child's pid, or -1.
template <typename Arrange>
pid_t startCli(std::vector<std::string> args, Arrange arrange) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  arrange(&actions);
  args.insert(args.begin(), MCUCLEAN_CLI);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, MCUCLEAN_CLI, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The exit status of a started child, or -1 when it did not exit normally.
inline int exitStatusOf(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs mcuclean-cli with `args`, no input, standard output and error opened
// for writing at `outPath` and `errPath` (created or emptied). Returns the
// exit status, or -1 when the program did not exit normally.
inline int runCli(std::vector<std::string> args, const std::string& outPath,
                  const std::string& errPath) {
  return exitStatusOf(startCli(std::move(args), [&](posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }));
}

}  // namespace mcuclean::test
