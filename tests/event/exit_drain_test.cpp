// At process exit the dispatcher's pool runs every delivery still queued, and refuses, with its
// line, the events dispatched during that drain. The child program returns from main with
// deliveries waiting; this test counts what it reports through a pipe.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ChildResult {
    int status = -1;
    std::string output;
};

ChildResult RunChild() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args;
        // The emulator the cross build runs programs under, a command with its arguments.
        std::istringstream emulator(ORVEL_EMULATOR);
        for (std::string word; emulator >> word;) args.push_back(word);
        args.push_back(ORVEL_EXIT_DRAIN_CHILD);
        args.push_back(fd);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    ChildResult result;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
    close(fds[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

TEST(EventDispatcherExit, QueuedDeliveriesAllRun_AndDispatchesDuringTheDrainAreRefused) {
    const ChildResult child = RunChild();
    ASSERT_TRUE(WIFEXITED(child.status)) << "status " << child.status;
    ASSERT_EQ(WEXITSTATUS(child.status), 0);

    const auto summaryAt = child.output.find("relays=");
    ASSERT_NE(summaryAt, std::string::npos) << "no summary: " << child.output;
    const std::string deliveries = child.output.substr(0, summaryAt);
    EXPECT_EQ(deliveries, std::string(4 * 10, 'd')) << "4 receivers x 10 queued messages";

    int relays = 0, refused = 0, dumps = 0;
    ASSERT_EQ(std::sscanf(child.output.c_str() + summaryAt, "relays=%d refused=%d dumps=%d",
                          &relays, &refused, &dumps), 3);
    EXPECT_GE(refused, 1);
    EXPECT_EQ(dumps, relays - refused) << "every accepted dispatch delivered, no refused one";
}

}  // namespace
