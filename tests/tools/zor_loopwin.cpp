// A small loop window for the tests: holds resources loaded from a file and
// answers "query res", "set res" and "quit" over the library's server
// operations, on a System V queue or a loopback socket.
//
//   zor_loopwin [-o offset] [-s] [-m mode] [-l log] [-t seconds] number file
//
// file: one "name value" per line ("#" starts a comment); a name given on
// several lines answers several value lines; the value "!" answers "!".
// -o  queue key / port offset (MQ_offset)      -s  socket transport
// -l  append every request as "conn text" to this file
// -t  stop after this many seconds (default 60), so no window outlives a test
// -m  answer: values as held (default); bang: "!" to every query;
//     notrunning: end every query with the flag -3; mute: answer nothing
//     but connection requests; wait: answer every query with "!" lines,
//     one every few milliseconds, and never end the answer; slow: answer
//     as held, but one query every 400 ms.
// Prints "ready" on standard output once the queue exists; removes it on
// SIGTERM, SIGINT or at the end of its time.
#include "zor.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void on_stop(int) { g_stop = 1; }

struct Options {
    int offset = 0;
    bool socket = false;
    std::string mode = "answer";
    std::string log;
    int life = 60;
    int number = -1;
    std::string file;
};

using Store = std::map<std::string, std::vector<std::string>>;

// Connections of the "wait" mode, sent a reply without value now and then
// for a few seconds after their query (a client that left would otherwise
// fill the queue).
std::map<int, std::chrono::steady_clock::time_point> waiting;
std::chrono::steady_clock::time_point last_wait_reply;

// Queries of the "slow" mode not answered yet, oldest first.
std::vector<std::pair<int, std::string>> slow_queue;
std::chrono::steady_clock::time_point last_slow_reply;
constexpr auto kSlowStep = std::chrono::milliseconds(400);

bool load(const std::string& path, Store& store) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        std::string value;
        std::getline(words >> std::ws, value);
        store[name].push_back(value);
    }
    return true;
}

void log_request(const Options& o, int conn, const char* text) {
    if (o.log.empty()) return;
    if (FILE* f = std::fopen(o.log.c_str(), "a")) {
        std::fprintf(f, "%d %s\n", conn, text);
        std::fclose(f);
    }
}

// The values held for a resource, then the end of the answer.
void answer_query(const Options& o, Store& store, int qid, int conn, const std::string& name) {
    const auto it = store.find(name);
    if (o.mode == "bang" || it == store.end()) {
        MQ_sput(qid, conn, 0, "%s", "!\n");
    } else {
        for (const auto& v : it->second) MQ_sput(qid, conn, 0, "%s\n", v.c_str());
    }
    MQ_sput(qid, conn, 1, "%s", "end");
}

// Answers one request text from a connection.
void answer(const Options& o, Store& store, int qid, int conn, const std::string& text) {
    if (text.rfind("query res ", 0) == 0) {
        if (o.mode == "mute") return;
        if (o.mode == "slow") {
            if (slow_queue.empty()) last_slow_reply = std::chrono::steady_clock::now();
            slow_queue.emplace_back(conn, text.substr(10));
            return;
        }
        if (o.mode == "wait") {
            waiting.emplace(conn, std::chrono::steady_clock::now());  // "!" lines, never ended
            return;
        }
        if (o.mode == "notrunning") {
            MQ_sput(qid, conn, -3, "%s", "");
            return;
        }
        answer_query(o, store, qid, conn, text.substr(10));
    } else if (text.rfind("set res ", 0) == 0) {
        const std::string rest = text.substr(8);
        const auto sp = rest.find(' ');
        const std::string name = rest.substr(0, sp);
        store[name] = {sp == std::string::npos ? std::string() : rest.substr(sp + 1)};
        MQ_sput(qid, conn, 1, "%s", "ok");
    } else if (text == "quit") {
        MQ_sput(qid, conn, -1, "%s", "bye");
    } else {
        MQ_sput(qid, conn, 1, "%s", "?");
    }
}

int usage() {
    std::fprintf(stderr, "usage: zor_loopwin [-o offset] [-s] [-m mode] [-l log] [-t seconds] number file\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int c;
    while ((c = getopt(argc, argv, "o:sm:l:t:")) != -1) {
        switch (c) {
        case 'o': o.offset = std::atoi(optarg); break;
        case 's': o.socket = true; break;
        case 'm': o.mode = optarg; break;
        case 'l': o.log = optarg; break;
        case 't': o.life = std::atoi(optarg); break;
        default: return usage();
        }
    }
    if (argc - optind != 2) return usage();
    o.number = std::atoi(argv[optind]);
    o.file = argv[optind + 1];

    Store store;
    if (!load(o.file, store)) {
        std::fprintf(stderr, "zor_loopwin: cannot read %s\n", o.file.c_str());
        return 2;
    }

    // No SA_RESTART: a blocking read of the socket transport must return.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGALRM, &sa, nullptr);

    // Quiet: standard output carries only the "ready" line.
    MESS_set(0, 0xFF);
    MQ_offset(o.offset);
    MQ_settype(o.socket ? 1 : 0);
    const int qid = MQ_create(o.number);
    if (qid < 0) {
        std::fprintf(stderr, "zor_loopwin: cannot create queue %d\n", o.number);
        return 3;
    }
    alarm(o.life > 0 ? static_cast<unsigned>(o.life) : 60U);
    std::printf("ready\n");
    std::fflush(stdout);
    // The starter stops reading after "ready"; nothing more may go there.
    [[maybe_unused]] FILE* quiet = std::freopen("/dev/null", "w", stdout);

    char text[MQ_MSGLEN];
    while (!g_stop) {
        int conn = -1;
        const int r = MQ_sget(qid, &conn, text);
        if (r == 1) {
            log_request(o, conn, text);
            answer(o, store, qid, conn, text);
        } else if (r == 2) {
            log_request(o, conn, "connect");
        } else {
            usleep(5000);
            const auto now = std::chrono::steady_clock::now();
            if (!slow_queue.empty() && now - last_slow_reply >= kSlowStep) {
                last_slow_reply = now;
                answer_query(o, store, qid, slow_queue.front().first, slow_queue.front().second);
                slow_queue.erase(slow_queue.begin());
            }
            if (now - last_wait_reply < std::chrono::milliseconds(50)) continue;
            last_wait_reply = now;
            for (auto it = waiting.begin(); it != waiting.end();) {
                if (now - it->second > std::chrono::seconds(3)) {
                    it = waiting.erase(it);
                    continue;
                }
                MQ_sput(qid, it->first, 0, "%s", "!\n");
                ++it;
            }
        }
    }
    MQ_del(qid);
    return 0;
}
