// "ps" for a root whose programs the kernel hands to an emulator (binfmt_misc
// with the P flag): there the kernel's command line of every such process is
// "<interpreter> <program path> <argv[0]> <args...>", so each line would name
// the emulator where the phone names the program. This runs the real ps
// (argv passed on unchanged), takes those two leading words out of each line
// and drops the real ps's own line, so that the list reads as it does on a
// machine that runs these programs itself: one "ps" line, this process, whose
// parent is the caller.
//   g++ -O2 -DINTERPRETER='"/path/arm-binfmt-P"' -DREAL_PS='"/usr/bin/ps.real"'
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// "<interpreter> <path> " taken out where it stands, once.
std::string withoutInterpreter(const std::string& line)
{
    static const std::string interpreter = std::string(INTERPRETER) + ' ';
    const size_t at = line.find(interpreter);
    if (at == std::string::npos || (at > 0 && line[at - 1] != ' '))
        return line;
    const size_t path = at + interpreter.size();
    const size_t end = line.find(' ', path);
    if (end == std::string::npos)
        return line;
    return line.substr(0, at) + line.substr(end + 1);
}

} // namespace

int main(int argc, char** argv)
{
    int out[2];
    if (::pipe(out) != 0) {
        std::perror("ps");
        return 1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("ps");
        return 1;
    }
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> args(argv, argv + argc);
        args.push_back(nullptr);
        ::execv(REAL_PS, args.data());
        std::perror(REAL_PS);
        ::_exit(127);
    }
    ::close(out[1]);

    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // The column that holds the pid, from the header (none: keep every line).
    const std::string childPid = std::to_string(child);
    int pidColumn = -1;
    std::string result;
    size_t start = 0;
    bool header = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool complete = end != std::string::npos;
        if (!complete)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (header) {
            header = false;
            const std::vector<std::string> names = words(line);
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == "PID")
                    pidColumn = int(i);
        } else if (pidColumn >= 0) {
            const std::vector<std::string> fields = words(line);
            if (size_t(pidColumn) < fields.size() && fields[size_t(pidColumn)] == childPid)
                continue;
        }
        result += withoutInterpreter(line);
        if (complete)
            result += '\n';
    }
    if (!writeAll(STDOUT_FILENO, result))
        return 1;
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
