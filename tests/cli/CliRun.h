// Runs kestro-cli as a process of its own, its output and error output captured in files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "TestUtil.h"

extern char** environ;

namespace clitest {

struct TRun {
    int Status = -1;
    std::string Out, Err;
};

// The exit status is -1 when the program could not be started or did not exit.
inline TRun RunCli(const std::vector<std::string>& args)
{
    testutil::TTempDir io;
    const std::string out = io / "out", err = io / "err";
    std::vector<std::string> all = {KESTRO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    TRun run;
    if (posix_spawn(&pid, KESTRO_CLI, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.Status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.Out = testutil::ReadFileBytes(out);
    run.Err = testutil::ReadFileBytes(err);
    return run;
}

}  // namespace clitest
