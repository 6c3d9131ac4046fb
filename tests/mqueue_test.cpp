// The loop-window link seen from the wire: packets on a real System V queue
// and frames on a loopback socket, read and written by the test itself on
// the other end.  Every queue a test makes is removed by a keeper.
#include "zor.h"
#include "zorresrc.h"
#include "mess_priv.h"
#include "mqueue_priv.h"

#include <gtest/gtest.h>

#include "support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using zor::test::ChildResult;
using zor::test::run_child;
using zor::test::wait_child;

// Keys of this process: every test binary (and so every test, since each
// runs in its own process) works in a band of keys of its own.
int key_band() { return 0x4D000000 + (getpid() % 100000) * 100; }

// A queue made by the test, removed when the keeper goes.
struct RawQueue {
    int id = -1;
    // IPC_EXCL makes msgget fail when the key already has a queue, so id stays -1 and the keeper
    // never adopts, and later removes, a queue it did not make; every caller checks id >= 0 before
    // using it.
    explicit RawQueue(int key) { id = msgget(key, IPC_CREAT | IPC_EXCL | 0600); }
    ~RawQueue() {
        // Removal happens only for a queue this keeper made; a failed creation leaves id at -1 and
        // nothing is removed.
        if (id >= 0) msgctl(id, IPC_RMID, nullptr);
    }
    // Copying is forbidden because two copies would both remove the same queue. This is also why
    // tests hold several RawQueues through unique_ptr.
    RawQueue(const RawQueue&) = delete;
    RawQueue& operator=(const RawQueue&) = delete;
};

// Removes whatever queue holds the key when the test ends (pass or fail).
struct KeyKeeper {
    int key;
    explicit KeyKeeper(int k) : key(k) {}
    // Looks the queue up by key rather than by id, because the queue under this key is made by the
    // code under test (MQ_create), and the keeper never sees its id. Flags of 0 only open the
    // queue and never create one, so a key with no queue is left alone.
    ~KeyKeeper() {
        const int id = msgget(key, 0);
        if (id >= 0) msgctl(id, IPC_RMID, nullptr);
    }
};

// Owns one descriptor and closes it on destruction, with -1 meaning none. Tests that close a
// descriptor by hand set fd back to -1 so it is not closed a second time.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Always sends MQ_MSGLEN bytes, zero padded, just as the code under test sends them. A text of
// MQ_MSGLEN characters or more therefore fills the packet with no terminating NUL. IPC_NOWAIT
// turns a full queue into a failed assertion instead of a hang.
void raw_send(int qid, long type, const std::string& mtext) {
    mqueuebuf b;
    std::memset(&b, 0, sizeof b);
    b.mtype = type;
    std::memcpy(b.mtext, mtext.data(), std::min<size_t>(mtext.size(), MQ_MSGLEN));
    ASSERT_EQ(0, msgsnd(qid, &b, MQ_MSGLEN, IPC_NOWAIT));
}

// Receives one message of a type without waiting; false when none is there.
bool raw_recv(int qid, long type, mqueuebuf& b, ssize_t* size = nullptr) {
    std::memset(&b, 0, sizeof b);
    // A type of 0 takes the first message of any type, and a positive type takes the first message
    // of that type only. Without MSG_NOERROR, a message longer than mtext fails with E2BIG and
    // stays on the queue; the result is then -1, as it is when nothing is waiting.
    const ssize_t r = msgrcv(qid, &b, sizeof b.mtext, type, IPC_NOWAIT);
    if (size) *size = r;
    return r >= 0;
}

// A free loopback port (bound to 0, read back, released).
int free_port() {
    // Binding to port 0 makes the kernel pick a port, which getsockname reads back. The socket
    // closes when s goes out of scope at the return, so the port is free for MQ_create or
    // listen_on to bind later. Returns -1 if bind fails.
    Fd s(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Returns a listening socket that the caller owns, or -1. SO_REUSEADDR lets it bind a port that a
// socket closed just before may still hold in TIME_WAIT.
int listen_on(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 5) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Returns a blocking socket connected to the loopback port, or -1 when nobody listens there.
int connect_to(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Reads up to n bytes, waiting at most two seconds in all.
std::string read_bytes(int fd, size_t n) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Each poll waits 100 ms, so the loop comes back often enough to see the two-second deadline
    // pass. It stops early when the peer closes, since read returns 0. The result can therefore be
    // shorter than n, and the comparisons with the expected frame catch that.
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        // Never reads past n bytes, so a frame that follows stays in the socket for the next call.
        const ssize_t r = read(fd, buf, std::min(sizeof buf, n - out.size()));
        if (r <= 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

void write_bytes(int fd, const std::string& bytes) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
    // which would end the test process. The whole frame must go out in one call.
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

// Resets the queue module and the message module both before and after each test. This way no open
// connection, transport choice, timeout or handler set by one test is seen by the next.
class MqTest : public ::testing::Test {
protected:
    void SetUp() override {
        zor::mq::reset_for_tests();
        zor::detail::mess_reset();
        band = key_band();
        // Window number n becomes key band + n, which is why tests pair MQ_open(7) with
        // RawQueue(band + 7).
        MQ_offset(band);
    }
    void TearDown() override {
        zor::mq::reset_for_tests();
        zor::detail::mess_reset();
    }
    int band = 0;
};

// ---------------------------------------------------------------- client, queue

TEST_F(MqTest, OpenTellsMissingFromExistingQueue) {
    // errno is cleared first so that the ENOENT check proves MQ_open set it. MQ_open only opens:
    // it fails while no queue exists, then returns the same id msgget gave.
    errno = 0;
    EXPECT_EQ(-1, MQ_open(7));
    EXPECT_EQ(ENOENT, errno);
    RawQueue q(band + 7);
    ASSERT_GE(q.id, 0);
    EXPECT_EQ(q.id, MQ_open(7));
}

TEST_F(MqTest, OpenNeverMakesAPrivateQueueForKeyZero) {
    // offset + number == 0 is IPC_PRIVATE, which would create a new queue.
    MQ_offset(0);
    // With offset 0, number 0 gives key 0, so each of the three calls must refuse rather than
    // reach a fresh private queue.
    errno = 0;
    EXPECT_EQ(-1, MQ_open(0));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, MQ_create(0));
    EXPECT_NE(0, MQ_find(0)) << "MQ_find must not offer a number no window can have";
}

TEST_F(MqTest, PutSendsFlagAndTextAsOneTypeOnePacket) {
    RawQueue q(band + 1);
    ASSERT_GE(q.id, 0);
    struct Case {
        const char* name;
        int conn;
        std::string text;
        std::string mtext;
    };
    const std::string long_text(200, 'a');
    // The flag character is '0' plus the connection number: 3 gives '3', -1 gives '/', and 21
    // gives 'E' (48 + 21 = 69). Text is cut so that the flag, 118 characters and a NUL fit the
    // 120-byte packet.
    const Case cases[] = {
        {"request of connection 3", 3, "query res x", "3query res x"},
        {"connection request carries the user id after '/'", -1, "1000", "/1000"},
        {"connection 21", 21, "quit", "Equit"},
        {"text cut to 118 characters", 4, long_text, "4" + std::string(118, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, MQ_put(q.id, c.conn, "%s", c.text.c_str()));
        mqueuebuf b;
        ssize_t size = 0;
        // Type 0 takes whatever comes first, so checking mtype == 1 shows that every client packet
        // goes out on type 1, the request channel. Its size is always MQ_MSGLEN, whatever the
        // text.
        ASSERT_TRUE(raw_recv(q.id, 0, b, &size));
        EXPECT_EQ(1, b.mtype);
        EXPECT_EQ(MQ_MSGLEN, size);
        EXPECT_EQ(c.mtext, std::string(b.mtext));
    }
}

TEST_F(MqTest, PutFormatsValues) {
    RawQueue q(band + 1);
    ASSERT_GE(q.id, 0);
    // MQ_put formats its text printf-style before prefixing the flag.
    ASSERT_EQ(0, MQ_put(q.id, 5, "set res %s %s", "color_map", "red"));
    mqueuebuf b;
    ASSERT_TRUE(raw_recv(q.id, 1, b));
    EXPECT_STREQ("5set res color_map red", b.mtext);
}

TEST_F(MqTest, GetReadsOnlyItsOwnTypeAndSplitsFlag) {
    RawQueue q(band + 1);
    ASSERT_GE(q.id, 0);
    // The type 3 message belongs to another client; MQ_get on type 4 must leave it on the queue.
    raw_send(q.id, 3, "0other client");
    raw_send(q.id, 4, "0value one\n");
    raw_send(q.id, 4, "1end");
    raw_send(q.id, 4, "-");
    raw_send(q.id, 4, "/x");
    struct Want {
        int flag;
        const char* text;
    };
    // The flag is the first character minus '0': '0' gives 0, '1' gives 1, '-' gives 45 - 48 = -3,
    // and '/' gives -1. The text is what follows the flag, and it is empty when nothing follows.
    const Want wants[] = {{0, "value one\n"}, {1, "end"}, {-3, ""}, {-1, "x"}};
    for (const auto& w : wants) {
        char text[MQ_MSGLEN];
        EXPECT_EQ(w.flag, MQ_get(q.id, 4, text));
        EXPECT_STREQ(w.text, text);
    }
    mqueuebuf b;
    EXPECT_TRUE(raw_recv(q.id, 3, b)) << "the other client's reply must stay";
}

TEST_F(MqTest, GetNeverWritesPastTheTextBound) {
    RawQueue q(band + 1);
    ASSERT_GE(q.id, 0);
    // A peer that fills all 120 bytes leaves no terminating NUL.
    raw_send(q.id, 3, "1" + std::string(MQ_MSGLEN - 1, 'b'));
    // One byte more than MQ_MSGLEN, filled with '#', so any write at text[MQ_MSGLEN] shows up as a
    // changed byte.
    char text[MQ_MSGLEN + 1];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(1, MQ_get(q.id, 3, text));
    // Even though the packet carries MQ_MSGLEN - 1 'b's and no NUL, only MQ_MAXTEXT characters and
    // a terminator reach text.
    EXPECT_EQ(std::string(MQ_MAXTEXT, 'b'), std::string(text));
    EXPECT_EQ('#', text[MQ_MSGLEN]);

    // A longer message than a packet is cut, not left to block the type.
    mqueuebuf big;
    big.mtype = 3;
    std::memset(big.mtext, 'c', sizeof big.mtext);
    big.mtext[0] = '0';
    // The message is sent with the whole size of mtext. If MQ_get failed on it with E2BIG, it
    // would stay at the head of type 3 and block every later read there; the expected 0 shows it
    // was read and cut instead.
    ASSERT_EQ(0, msgsnd(q.id, &big, sizeof big.mtext, IPC_NOWAIT));
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(0, MQ_get(q.id, 3, text));
    EXPECT_EQ(std::string(MQ_MAXTEXT, 'c'), std::string(text));
    EXPECT_EQ('#', text[MQ_MSGLEN]);
}

TEST_F(MqTest, GetOnABadQueueEmptiesTheText) {
    char text[MQ_MSGLEN] = "stale";
    // On failure the text is emptied, so a caller that ignores the -1 does not reuse old content.
    EXPECT_EQ(-1, MQ_get(-1, 3, text));
    EXPECT_STREQ("", text);
}

TEST_F(MqTest, ClearDropsOneTypeOnly) {
    RawQueue q(band + 1);
    ASSERT_GE(q.id, 0);
    raw_send(q.id, 2, "2stale");
    raw_send(q.id, 2, "2stale again");
    raw_send(q.id, 5, "0keep");
    // On the queue transport MQ_clear returns -1 (the socket transport returns 0, as the parameter
    // test uses). It drains every message of type 2 and leaves type 5.
    EXPECT_EQ(-1, MQ_clear(q.id, 2));
    mqueuebuf b;
    EXPECT_FALSE(raw_recv(q.id, 2, b));
    ASSERT_TRUE(raw_recv(q.id, 5, b));
    EXPECT_STREQ("0keep", b.mtext);
}

TEST_F(MqTest, FindSkipsNumbersThatHaveAQueue) {
    std::vector<std::unique_ptr<RawQueue>> queues;
    // Numbers 10 and 11 have queues, so a search from 10 gives 12, while 9 is free and comes back
    // as itself.
    for (int n = 10; n < 12; ++n) queues.push_back(std::make_unique<RawQueue>(band + n));
    EXPECT_EQ(12, MQ_find(10));
    EXPECT_EQ(9, MQ_find(9));
    for (int n = 12; n < 60; ++n) {
        queues.push_back(std::make_unique<RawQueue>(band + n));
        // Each creation is checked, since one key already taken by another process would shift the
        // counts below.
        ASSERT_GE(queues.back()->id, 0);
    }
    // The search covers 50 numbers from its start. From 10 that is 10..59, all taken, so the
    // result is -1. From 11 the range reaches 60, which is free.
    EXPECT_EQ(-1, MQ_find(10)) << "all 50 numbers 10..59 are taken";
    EXPECT_EQ(60, MQ_find(11));
}

// ---------------------------------------------------------------- server, queue

TEST_F(MqTest, CreateIsExclusiveAndDelRemoves) {
    // MQ_create makes this queue, so only a keeper working by key can remove it if the test stops
    // before MQ_del.
    KeyKeeper keep(band + 20);
    // A negative number gives -2, kept apart from the -1 for a key whose queue exists already.
    EXPECT_EQ(-2, MQ_create(-1));
    const int qid = MQ_create(20);
    ASSERT_GE(qid, 0);
    EXPECT_EQ(-1, MQ_create(20)) << "the queue exists already";
    msqid_ds ds;
    ASSERT_EQ(0, msgctl(qid, IPC_STAT, &ds));
    EXPECT_EQ(0600, ds.msg_perm.mode & 0777);
    EXPECT_EQ(0, MQ_del(qid));
    EXPECT_EQ(-1, msgget(band + 20, 0));
    // Deleting an id of -1 is not an error and returns 0.
    EXPECT_EQ(0, MQ_del(-1));
}

TEST_F(MqTest, ServerAnswersConnectionsAndRequests) {
    KeyKeeper keep(band + 21);
    const int qid = MQ_create(21);
    ASSERT_GE(qid, 0);
    int conn = 0;
    char text[MQ_MSGLEN] = "stale";
    EXPECT_LE(MQ_sget(qid, &conn, text), 0) << "nothing waiting";
    EXPECT_EQ(-1, MQ_sget(-1, &conn, text));

    raw_send(qid, 1, "");
    // A packet with no flag character gives 0 and sends no answer on type 2.
    EXPECT_EQ(0, MQ_sget(qid, &conn, text)) << "a packet without a flag character";
    mqueuebuf b;
    EXPECT_FALSE(raw_recv(qid, 2, b));

    raw_send(qid, 1, "/1000");
    std::strcpy(text, "stale");
    // A "/1000" request is a connection request. It returns 2, gives the first free id, 3, and
    // empties text. The answer on type 2 is flag '2' followed by the id, "23".
    EXPECT_EQ(2, MQ_sget(qid, &conn, text));
    EXPECT_EQ(3, conn);
    EXPECT_STREQ("", text);
    ASSERT_TRUE(raw_recv(qid, 2, b));
    EXPECT_STREQ("23", b.mtext);
    EXPECT_EQ(-1, MQ_sput(qid, 2, 2, "%d", 9)) << "the connection channel is open only while answering";

    raw_send(qid, 1, "3query res color_map");
    // A request carrying flag 3 returns 1, with conn set from the flag and text stripped of it.
    EXPECT_EQ(1, MQ_sget(qid, &conn, text));
    EXPECT_EQ(3, conn);
    EXPECT_STREQ("query res color_map", text);

    // Replies go out on the client's own type, its id, with the caller's flag in front.
    EXPECT_EQ(0, MQ_sput(qid, 3, 0, "%s\n", "red"));
    EXPECT_EQ(0, MQ_sput(qid, 3, 1, "end"));
    ASSERT_TRUE(raw_recv(qid, 3, b));
    EXPECT_STREQ("0red\n", b.mtext);
    ASSERT_TRUE(raw_recv(qid, 3, b));
    EXPECT_STREQ("1end", b.mtext);
}

TEST_F(MqTest, SputRefusesWhatIsNotOpen) {
    KeyKeeper keep(band + 22);
    const int qid = MQ_create(22);
    ASSERT_GE(qid, 0);
    raw_send(qid, 1, "/1000");
    int conn = 0;
    char text[MQ_MSGLEN];
    ASSERT_EQ(2, MQ_sget(qid, &conn, text));
    ASSERT_EQ(3, conn);
    struct Case {
        const char* name;
        int qid, conn;
    };
    // Ids are given from 3 upward, one per client. 4 was never given, 1 is the request type, and
    // 22 lies past the last id that MQ_MAXCONN clients take when 19 of them fit.
    const Case cases[] = {
        {"negative queue id", -1, 3}, {"negative connection id", qid, -1}, {"id never given", qid, 4},
        {"type 1 is no connection", qid, 1}, {"beyond the table", qid, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, MQ_sput(c.qid, c.conn, 1, "x"));
    }
    mqueuebuf b;
    // Empties the queue of anything the refused calls might have sent, so the next read sees only
    // the farewell.
    while (raw_recv(qid, 0, b)) {
    }
    // A negative flag is still sent, then closes the id, which the next
    // connection request gets again.
    EXPECT_EQ(0, MQ_sput(qid, 3, -1, "bye"));
    ASSERT_TRUE(raw_recv(qid, 3, b));
    // Flag -1 is written as '/', the same character a connection request uses.
    EXPECT_STREQ("/bye", b.mtext);
    EXPECT_EQ(-1, MQ_sput(qid, 3, 1, "late"));
    EXPECT_EQ(0, zor::mq::open_connections());
    raw_send(qid, 1, "/1000");
    EXPECT_EQ(2, MQ_sget(qid, &conn, text));
    // The freed id 3 is the first one given again.
    EXPECT_EQ(3, conn);
}

TEST_F(MqTest, TwentiethClientGetsNoAnswer) {
    KeyKeeper keep(band + 23);
    const int qid = MQ_create(23);
    ASSERT_GE(qid, 0);
    int conn = 0;
    char text[MQ_MSGLEN];
    mqueuebuf b;
    // Client i gets id 3 + i and the answer "2" followed by that id; for i = 2 this is "25".
    for (int i = 0; i < MQ_MAXCONN; ++i) {
        raw_send(qid, 1, "/1000");
        ASSERT_EQ(2, MQ_sget(qid, &conn, text));
        EXPECT_EQ(3 + i, conn);
        ASSERT_TRUE(raw_recv(qid, 2, b));
        EXPECT_EQ("2" + std::to_string(3 + i), std::string(b.mtext));
    }
    raw_send(qid, 1, "/1000");
    EXPECT_EQ(2, MQ_sget(qid, &conn, text));
    // Once the table is full, a request is still read and returns 2, but conn is -1 and no answer
    // is sent.
    EXPECT_EQ(-1, conn);
    EXPECT_FALSE(raw_recv(qid, 2, b)) << "no answer for the 20th client";
}

// ---------------------------------------------------------------- time-out

volatile std::sig_atomic_t g_alarms = 0;
// Counts SIGALRM deliveries. g_alarms is a volatile sig_atomic_t because it is written from a
// signal handler.
void note_alarm(int) { g_alarms = g_alarms + 1; }

TEST_F(MqTest, TimeoutHandlerEndsTheWait) {
    RawQueue q(band + 30);
    ASSERT_GE(q.id, 0);
    g_alarms = 0;
    // Nothing is on type 3, so MQ_get waits until the one-second alarm runs note_alarm instead of
    // the default handler. It then gives -1 with the text emptied. The 900 ms lower bound leaves
    // room for timer rounding.
    MQ_timeout(1);
    MQ_timeout_func(note_alarm);
    char text[MQ_MSGLEN] = "stale";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, MQ_get(q.id, 3, text));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(1, g_alarms);
    EXPECT_STREQ("", text);
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(10));
    // The connection request of a window that never answers fails the same way.
    EXPECT_EQ(-1, MQ_connect(q.id));
    EXPECT_EQ(2, g_alarms);
    struct itimerval it;
    getitimer(ITIMER_REAL, &it);
    // After a timed-out wait no timer is left armed that could fire later in the process.
    EXPECT_EQ(0, it.it_value.tv_sec) << "no alarm is left running";
}

TEST_F(MqTest, DefaultTimeoutEndsTheProgramWithStatus7) {
    RawQueue q(band + 31);
    ASSERT_GE(q.id, 0);
    // The default handler ends the process, so the wait runs in a child. A child.status of -1
    // means run_child saw no end within 10 seconds.
    const ChildResult child = run_child(
        [&] {
            MQ_timeout(1);
            char text[MQ_MSGLEN];
            MQ_get(q.id, 3, text);  // the alarm ends the program
        },
        10);
    ASSERT_NE(-1, child.status) << "the child did not stop";
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(7, WEXITSTATUS(child.status));
    // The default handler exits with status 7 after writing this line to stderr.
    EXPECT_EQ("Queue not responding!!\n", child.err);
}

TEST_F(MqTest, AlarmSettings) {
    MQ_timeout(5);
    MQ_enable_alarm();
    struct itimerval it;
    getitimer(ITIMER_REAL, &it);
    // ITIMER_REAL counts down from the 5 seconds set, so it reads 4 s and some microseconds, or 5
    // s.
    EXPECT_GE(it.it_value.tv_sec, 4);
    EXPECT_LE(it.it_value.tv_sec, 5);
    struct sigaction sa;
    sigaction(SIGALRM, nullptr, &sa);
    // With no handler set, MQ_enable_alarm installs MQ_intrp; once MQ_timeout_func has named one,
    // that one is installed instead.
    EXPECT_EQ(reinterpret_cast<void*>(MQ_intrp), reinterpret_cast<void*>(sa.sa_handler));
    MQ_timeout_func(note_alarm);
    MQ_enable_alarm();
    sigaction(SIGALRM, nullptr, &sa);
    EXPECT_EQ(reinterpret_cast<void*>(note_alarm), reinterpret_cast<void*>(sa.sa_handler));
    MQ_disable_alarm();
    getitimer(ITIMER_REAL, &it);
    EXPECT_EQ(0, it.it_value.tv_sec);
    EXPECT_EQ(0, it.it_value.tv_usec);
}

// ---------------------------------------------------------------- parameters

// Seconds of the alarm that MQ_enable_alarm starts now.
long armed_seconds() {
    MQ_enable_alarm();
    struct itimerval it;
    getitimer(ITIMER_REAL, &it);
    MQ_disable_alarm();
    // Rounds a partly elapsed second up, so a 5-second alarm read back as 4 s 999 ms counts as 5.
    return it.it_value.tv_sec + (it.it_value.tv_usec > 0 ? 1 : 0);
}

TEST_F(MqTest, ParamsSetTimeoutAndTransport) {
    MQ_timeout_func(note_alarm);  // never the exiting handler inside the test
    struct Case {
        const char* value;
        long seconds;  // expected alarm after applying
        int clear;     // MQ_clear result: -1 queue, 0 socket
    };
    // Rows run in order and each one sees the state the rows before it left. "to" with no number,
    // or with "x", keeps 7. The key and the qtype word match in any case. ':' and 'x' are accepted
    // after "to" as well as '='. "socket" is not the word "sock", so the queue transport stays.
    const Case cases[] = {
        {"to=5", 5, -1},
        {"TO:7", 7, -1},
        {"to", 7, -1},            // no number: left as it was
        {"to=x", 7, -1},
        {"qtype=SOCK", 7, 0},
        {"qtype=mqueue", 7, -1},
        {"qtype=socket", 7, -1},  // the whole word must match
        {"tox9,qtype=sock", 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(0, RES_put("parameter", c.value));
        EXPECT_EQ(0, MQ_params());
        EXPECT_EQ(c.seconds, armed_seconds());
        // MQ_clear on id -1 serves only to tell the transport: -1 for the queue, 0 for the socket.
        EXPECT_EQ(c.clear, MQ_clear(-1, 2));
    }
}

// ---------------------------------------------------------------- socket

class MqSocketTest : public MqTest {
protected:
    void SetUp() override {
        MqTest::SetUp();
        // free_port releases the port, so the listener or MQ_create of each test can bind it
        // later.
        port = free_port();
        ASSERT_GT(port, 0);
        MQ_settype(1);
        MQ_offset(port - 5);  // window number 5 is this port
    }
    int port = 0;
};

// A frame is one length byte, counting the flag and the text but not a NUL, followed by those
// bytes. MQ_put returns the bytes written: "3query res x" is 12 characters, so the length byte is
// 0x0c and the result 13. A 200-character text is cut to the flag plus 118, giving a length byte
// of 0x77 and 120 bytes in all.
TEST_F(MqSocketTest, ClientFrameLayout) {
    EXPECT_EQ(-1, MQ_open(5)) << "nobody listens yet";
    Fd listener(listen_on(port));
    ASSERT_GE(listener.fd, 0);
    // MQ_open prints its progress on stdout, which is captured and compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, MQ_open(5));
    EXPECT_EQ("Opened socket\nConnected to socket\n", testing::internal::GetCapturedStdout());
    Fd peer(accept(listener.fd, nullptr, nullptr));
    ASSERT_GE(peer.fd, 0);

    EXPECT_EQ(13, MQ_put(1, 3, "query res %s", "x"));
    EXPECT_EQ(std::string("\x0c" "3query res x"), read_bytes(peer.fd, 13));
    EXPECT_EQ(6, MQ_put(1, -1, "%d", 1000));
    EXPECT_EQ(std::string("\x05/1000"), read_bytes(peer.fd, 6));
    const std::string long_text(200, 'z');
    EXPECT_EQ(120, MQ_put(1, 4, "%s", long_text.c_str()));
    EXPECT_EQ(std::string(1, '\x77') + "4" + std::string(118, 'z'), read_bytes(peer.fd, 120));

    EXPECT_EQ(0, MQ_clear(1, 2));
    write_bytes(peer.fd, std::string("\x07" "0value\n", 8));
    write_bytes(peer.fd, std::string("\x04" "1end", 5));
    write_bytes(peer.fd, std::string("\x01" "-", 2));
    char text[MQ_MSGLEN];
    EXPECT_EQ(0, MQ_get(1, 3, text));
    EXPECT_STREQ("value\n", text);
    EXPECT_EQ(1, MQ_get(1, 3, text));
    EXPECT_STREQ("end", text);
    // A frame holding only '-' gives flag -3 and an empty text, as on the queue.
    EXPECT_EQ(-3, MQ_get(1, 3, text));
    EXPECT_STREQ("", text);

    // A frame cut short by the window leaving: no reply.
    write_bytes(peer.fd, std::string("\x09" "0ab", 4));
    // The frame claims 9 bytes but only 3 arrive before the close. MQ_get gives -1 and empties
    // text. fd is reset so the Fd keeper does not close it again.
    close(peer.fd);
    peer.fd = -1;
    std::strcpy(text, "stale");
    EXPECT_EQ(-1, MQ_get(1, 3, text));
    EXPECT_STREQ("", text);
    EXPECT_EQ(0, MQ_del(1));
}

TEST_F(MqSocketTest, FrameOfAnyLengthStaysInBounds) {
    Fd listener(listen_on(port));
    ASSERT_GE(listener.fd, 0);
    ASSERT_EQ(1, MQ_open(5));
    Fd peer(accept(listener.fd, nullptr, nullptr));
    // A length byte of 255 is more than a packet can hold.
    write_bytes(peer.fd, std::string("\xff") + "1" + std::string(254, 'c'));
    char text[MQ_MSGLEN + 1];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(1, MQ_get(1, 3, text));
    EXPECT_EQ(std::string(MQ_MAXTEXT, 'c'), std::string(text));
    EXPECT_EQ('#', text[MQ_MSGLEN]);
    MQ_del(1);
}

TEST_F(MqSocketTest, ServerAcceptsAndAnswersOverFrames) {
    {
        // The inner block closes this listener before the real MQ_create binds the same port.
        Fd other(listen_on(port));
        ASSERT_GE(other.fd, 0);
        EXPECT_EQ(-1, MQ_create(5)) << "the port is taken";
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, MQ_create(5));
    EXPECT_EQ("Socket bind on port: " + std::to_string(port) + " - 0\nSocket listen...: 0\n",
              testing::internal::GetCapturedStdout());
    int conn = 0;
    char text[MQ_MSGLEN];
    // With no client, accept does not block and MQ_sget returns -1 at once.
    EXPECT_EQ(-1, MQ_sget(1, &conn, text)) << "no client yet: accept does not wait";

    Fd client(connect_to(port));
    ASSERT_GE(client.fd, 0);
    write_bytes(client.fd, std::string("\x05/1000"));
    int r = -1;
    testing::internal::CaptureStdout();
    // Tries for up to 200 × 10 ms = 2 s, until the connection is accepted and its request frame
    // read.
    for (int i = 0; i < 200 && r == -1; ++i) {
        r = MQ_sget(1, &conn, text);
        if (r == -1) usleep(10000);
    }
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(2, r);
    // The peer address is printed as hex digits and the port follows it; only the start of the
    // line is fixed.
    EXPECT_EQ(0u, said.find("Connection made from 7F000001 on port ")) << said;
    EXPECT_EQ(3, conn);
    // The connection answer is a frame: length 2, then "23".
    EXPECT_EQ(std::string("\x02" "23"), read_bytes(client.fd, 3));

    write_bytes(client.fd, std::string("\x0c" "3query res x"));
    EXPECT_EQ(1, MQ_sget(1, &conn, text));
    EXPECT_EQ(3, conn);
    EXPECT_STREQ("query res x", text);
    EXPECT_EQ(6, MQ_sput(1, 3, 0, "%s\n", "red"));
    EXPECT_EQ(std::string("\x05" "0red\n"), read_bytes(client.fd, 6));

    // The client leaves without "quit": its id is given back.
    close(client.fd);
    client.fd = -1;
    testing::internal::CaptureStdout();
    // A read that finds the client gone returns -1, prints the notice, and frees its id, so the
    // later MQ_sput to id 3 is refused.
    EXPECT_EQ(-1, MQ_sget(1, &conn, text));
    EXPECT_EQ("Client disconnect\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, zor::mq::open_connections());
    EXPECT_EQ(-1, MQ_sput(1, 3, 1, "gone"));
    MQ_del(1);
}

TEST_F(MqSocketTest, FindSkipsPortsWithAListener) {
    Fd listener(listen_on(port));
    ASSERT_GE(listener.fd, 0);
    // Port 5 has a listener, so the search goes on to 6.
    EXPECT_EQ(6, MQ_find(5));
}

// ---------------------------------------------------------------- traces

TEST_F(MqTest, TracesAppearOnlyAtDebugLevelD) {
    RawQueue q(band + 40);
    ASSERT_GE(q.id, 0);
    testing::internal::CaptureStdout();
    // Without the debug level set, MQ_put prints nothing.
    MQ_put(q.id, 3, "quiet");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    MESS_set(1, 0x80000000U);
    testing::internal::CaptureStdout();
    MQ_put(q.id, 3, "query res %s", "x");
    // At the level set by MESS_set, each MQ_put prints PUT, the connection number and the packet
    // text with its flag.
    EXPECT_EQ("PUT:3:3query res x\n", testing::internal::GetCapturedStdout());
}

}  // namespace
