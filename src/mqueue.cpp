// Loop-window link: the packet, its two transports (a System V message queue
// and a TCP socket on 127.0.0.1), the alarm that bounds every wait, and the
// server operations a loop-window program answers with.
// Every text travels as one flag character ('0' + a small signed number)
// followed by at most MQ_MAXTEXT characters; nothing longer ever leaves here.
#include "zor.h"
#include "zorresrc.h"
#include "zor_internal.h"
#include "mqueue_priv.h"
#include "entry_priv.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using zor::kind::kError;
using zor::kind::kMess;  // socket events
using zor::kind::kWarn;
using zor::kind::kTrace;  // this module's traces
constexpr int kTransportQueue = 0;
constexpr int kTransportSocket = 1;
constexpr int kFindSpan = 50;          // numbers MQ_find tries
constexpr int kListenBacklog = 100;
constexpr int kClearLimit = 100000;    // a drain never spins forever on a flooded queue

struct MqState {
    int type = kTransportQueue;  // 0 message queue, 1 socket
    int offset = 0;              // added to every queue number (key or port)
    int timeout = MQ_TIMEOUT;    // seconds of the alarm; 0 or less: no alarm
    void (*to_func)(int) = nullptr;  // alarm handler used instead of MQ_intrp
    int msgqid = -1;             // the queue id last opened or created
    bool unusable = false;       // the last MQ_open found a queue it may not use (returned 0)
    int sock1 = -1;              // client: connected socket; server: listening socket
    int sock2 = -1;              // server: the accepted client
    int sock_slot = 0;           // server: conn entry taken through sock2 (0: none)
    bool alarm_armed = false;    // an alarm of ours is running
    int conn[MQ_MAXCONN + 1] = {};  // server: 0 the connection channel, 1..19 ids 3..21
};

MqState& st() {
    static MqState s;
    return s;
}

// The flag character of a flag number, or -1 when it is not a byte.
int flag_char(int flag) {
    const int c = '0' + flag;
    return (c < 1 || c > UCHAR_MAX) ? -1 : c;
}

int flag_number(char c) { return static_cast<unsigned char>(c) - '0'; }

// Formats a request or reply text, cut to what one packet can carry.
std::string format_text(const char* format, va_list ap) {
    if (format == nullptr) return {};
    char buf[MQ_MAXTEXT + 1];
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    if (n < 0) return {};
    return std::string(buf, std::strlen(buf));
}

// The packet text (flag character and text) as received, never past the
// bytes that travel.
std::string_view packet_text(const mqueuebuf& buf) {
    return std::string_view(buf.mtext, ::strnlen(buf.mtext, MQ_MSGLEN));
}

void fill_packet(mqueuebuf& buf, long mtype, int fchar, const std::string& text) {
    std::memset(&buf, 0, sizeof buf);
    buf.mtype = mtype;
    buf.mtext[0] = static_cast<char>(fchar);
    zor::detail::copy_bounded(buf.mtext + 1, MQ_MSGLEN - 1, text);
}

// Installs an alarm handler without SA_RESTART, so that a blocking socket
// call or queue send is interrupted when the alarm fires and the handler
// returns instead of ending the program.
void install_alarm_handler(void (*handler)(int)) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGALRM, &sa, nullptr);
}

// True when an alarm we armed has gone off (its handler has already run,
// since pending signals are delivered on the way back from getitimer).
bool alarm_expired() {
    if (!st().alarm_armed) return false;
    struct itimerval it;
    if (getitimer(ITIMER_REAL, &it) != 0) return false;
    return it.it_value.tv_sec == 0 && it.it_value.tv_usec == 0;
}

// Queue ids of the queue transport: refuses the id 0 that MQ_open handed
// out for a queue it may not use, so that no other queue is spoken to.
bool queue_usable(int qid) { return qid >= 0 && !(qid == 0 && st().unusable); }

// System V key or TCP port of a queue number; false when it is out of range.
// Key 0 is IPC_PRIVATE, which would make a fresh anonymous queue each time.
bool queue_key(int qnum, long& key) {
    key = static_cast<long>(st().offset) + qnum;
    if (st().type == kTransportSocket) return key >= 1 && key <= 65535;
    return key != IPC_PRIVATE && key >= INT_MIN && key <= INT_MAX;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

sockaddr_in loopback(long port) {
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    return addr;
}

// Sends a whole socket frame: length byte, flag character, text without NUL.
// Returns the bytes sent or -1.
int send_frame(int fd, int fchar, const std::string& text) {
    if (fd < 0) return -1;
    std::string body = text.substr(0, MQ_MAXTEXT);
    unsigned char frame[MQ_MSGLEN + 1];
    const int len = 1 + static_cast<int>(body.size());
    frame[0] = static_cast<unsigned char>(len);
    frame[1] = static_cast<unsigned char>(fchar);
    std::memcpy(frame + 2, body.data(), body.size());
    const int total = len + 1;
    int sent = 0;
    while (sent < total) {
        const ssize_t r = send(fd, frame + sent, static_cast<size_t>(total - sent), MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR && !alarm_expired()) continue;
        if (r < 0) return -1;
        sent += static_cast<int>(r);
    }
    MESS_print(kTrace, "Send: %d %d %d => %s\n", sent, len, fchar, body.c_str());
    return sent;
}

// Reads exactly n bytes; the count read (short only at the end or an error).
int read_full(int fd, unsigned char* dst, int n) {
    int got = 0;
    while (got < n) {
        const ssize_t r = recv(fd, dst + got, static_cast<size_t>(n - got), 0);
        if (r < 0 && errno == EINTR && !alarm_expired()) continue;
        if (r <= 0) return got > 0 ? got : static_cast<int>(r);
        got += static_cast<int>(r);
    }
    return got;
}

// Reads one frame's body (after its length byte) and splits it into flag
// and text.  Returns the flag number, or INT_MIN when the frame is broken.
int read_frame_body(int fd, int len, std::string& text) {
    unsigned char body[UCHAR_MAX + 1];
    if (len < 1) return INT_MIN;
    const int r = read_full(fd, body, len);
    if (r != len) return INT_MIN;
    const std::string_view all(reinterpret_cast<const char*>(body + 1), static_cast<size_t>(len - 1));
    text.assign(all.substr(0, std::min(all.size(), all.find('\0'))).substr(0, MQ_MAXTEXT));
    MESS_print(kTrace, "Received: %d %d %d => %s\n", r, len, body[0], text.c_str());
    return body[0] - '0';
}

void copy_out(char* dst, std::string_view text) {
    zor::detail::copy_bounded(dst, MQ_MSGLEN - 1, text);
}

// conn table entry of a connection id of the server: 0 for the connection
// channel (type 2), 1..19 for ids 3..21; -1 for anything else.
int conn_slot(int conn) {
    if (conn == MQ_TYPE_CONNECT) return 0;
    if (conn >= 3 && conn <= MQ_MAXCONN + 2) return conn - 2;
    return -1;
}

int server_put(int qid, int conn, int flag, const std::string& text) {
    MqState& s = st();
    const int slot = conn_slot(conn);
    const int fchar = flag_char(flag);
    if (qid < 0 || conn < 0 || slot < 0 || !s.conn[slot] || fchar < 0) return -1;
    if (flag < 0) {
        s.conn[slot] = 0;
        if (slot == s.sock_slot) s.sock_slot = 0;
    }
    if (s.type == kTransportSocket) return send_frame(s.sock2, fchar, text);
    mqueuebuf buf;
    fill_packet(buf, conn, fchar, text);
    MESS_print(kTrace, "SPUT:%d:%s:", conn, std::string(packet_text(buf)).c_str());
    return msgsnd(qid, &buf, MQ_MSGLEN, 0);
}

int client_get_queue(int qid, int conn, char* text) {
    mqueuebuf buf;
    std::memset(&buf, 0, sizeof buf);
    MQ_enable_alarm();
    ssize_t r = -1;
    int tries = 0;
    int err = 0;
    for (;;) {
        if (!queue_usable(qid)) {
            r = -1;
            err = EINVAL;
            break;
        }
        errno = 0;
        r = msgrcv(qid, &buf, MQ_MSGLEN, conn, IPC_NOWAIT | MSG_NOERROR);
        err = r < 0 ? errno : 0;
        if (tries < INT_MAX) ++tries;
        MESS_print(kTrace, "GET-MSG:%d %d %d %d\n", conn, static_cast<int>(r), err, tries);
        if (r >= 0 || err != ENOMSG) break;
        // A handler given with MQ_timeout_func came back: stop waiting.
        if (alarm_expired()) {
            err = ETIME;
            break;
        }
        if (tries >= 201)
            ZOR_sleep(1.0f);
        else if (tries >= 3)
            ZOR_sleep(0.1f);
        if (alarm_expired()) {
            r = -1;
            err = ETIME;
            break;
        }
    }
    MQ_disable_alarm();
    const std::string got(r >= 0 ? packet_text(buf) : std::string_view());
    MESS_print(kTrace, "GET:%s\n", got.c_str());
    if (r < 1) {
        copy_out(text, "");
        errno = err ? err : EINVAL;
        return -1;
    }
    copy_out(text, std::string_view(got).substr(1));
    return flag_number(got.empty() ? '\0' : got[0]);
}

int client_get_socket(char* text) {
    MqState& s = st();
    copy_out(text, "");
    if (s.sock1 < 0) return -1;
    MQ_enable_alarm();
    unsigned char len = 0;
    int result = -1;
    if (read_full(s.sock1, &len, 1) == 1) {
        std::string body;
        const int flag = read_frame_body(s.sock1, len, body);
        if (flag != INT_MIN) {
            copy_out(text, body);
            result = flag;
        }
    }
    MQ_disable_alarm();
    return result;
}

// Answers a connection request: the lowest free id, told on the connection
// channel.  Returns the id given, or -1 when all are taken (no answer then).
int answer_connection(int qid) {
    MqState& s = st();
    for (int i = 1; i <= MQ_MAXCONN; ++i) {
        if (s.conn[i]) continue;
        s.conn[0] = 1;
        server_put(qid, MQ_TYPE_CONNECT, MQ_FLAG_CONNECT, std::to_string(i + 2));
        s.conn[0] = 0;
        s.conn[i] = 1;
        return i + 2;
    }
    return -1;
}

// The request part of MQ_sget shared by both transports: packet is the
// flag character followed by the text.
int serve_packet(int qid, std::string_view packet, int* conn, char* text) {
    if (packet.empty()) return 0;  // no flag character: nothing to serve
    if (packet[0] != '/') {
        if (conn) *conn = flag_number(packet[0]);
        copy_out(text, packet.substr(1));
        return 1;
    }
    const int id = answer_connection(qid);
    if (conn) *conn = id;
    if (id > 0 && st().type == kTransportSocket) st().sock_slot = id - 2;
    copy_out(text, "");
    return 2;
}

int server_get_socket(int qid, int* conn, char* text) {
    MqState& s = st();
    if (s.sock2 < 0) {
        sockaddr_in from;
        socklen_t flen = sizeof from;
        const int fd = accept(s.sock1, reinterpret_cast<sockaddr*>(&from), &flen);
        if (fd < 0) {
            // No client waiting is the ordinary case of a polling server.
            const M_type kind = (errno == EAGAIN || errno == EWOULDBLOCK) ? kTrace : kError;
            const int err = errno;
            MESS_print(kind, "Accept failed\n");
            MESS_print(kind, "accept: %s\n", std::strerror(err));
            errno = err;
            return -1;
        }
        s.sock2 = fd;
        MESS_print(kMess, "Connection made from %X on port %d\n",
                   static_cast<unsigned>(ntohl(from.sin_addr.s_addr)), ntohs(from.sin_port));
    }
    copy_out(text, "");
    unsigned char len = 0;
    const int r = read_full(s.sock2, &len, 1);
    if (r == 0) {
        MESS_print(kMess, "Client disconnect\n");
        close_fd(s.sock2);
        // A client that left without closing its connection frees its id.
        if (s.sock_slot > 0) s.conn[s.sock_slot] = 0;
        s.sock_slot = 0;
        return -1;
    }
    if (r < 0) return -1;
    std::string body;
    const int flag = read_frame_body(s.sock2, len, body);
    if (flag == INT_MIN) return -1;
    std::string packet(1, static_cast<char>(flag + '0'));
    packet += body;
    return serve_packet(qid, packet, conn, text);
}

int server_get_queue(int qid, int* conn, char* text) {
    mqueuebuf buf;
    std::memset(&buf, 0, sizeof buf);
    const ssize_t r = msgrcv(qid, &buf, MQ_MSGLEN, MQ_TYPE_SERVER, IPC_NOWAIT | MSG_NOERROR);
    if (r <= 0) {
        copy_out(text, "");
        return static_cast<int>(r);
    }
    const std::string packet(packet_text(buf));
    MESS_print(kTrace, "SGET:%s\n", packet.c_str());
    return serve_packet(qid, packet, conn, text);
}

}  // namespace

namespace zor::mq {

void reset_for_tests() {
    MqState& s = st();
    close_fd(s.sock1);
    close_fd(s.sock2);
    s = MqState{};
    alarm(0);
    signal(SIGALRM, SIG_DFL);
}

int open_connections() {
    int n = 0;
    for (int i = 1; i <= MQ_MAXCONN; ++i) n += st().conn[i] ? 1 : 0;
    return n;
}

}  // namespace zor::mq

extern "C" {

/* Opens the link to loop window qnum.  Queue: the queue id, -1 when there is
 * no such queue (errno ENOENT), 0 when it exists but may not be used.
 * Socket: 1 when connected to 127.0.0.1 on port offset+qnum, else -1. */
int MQ_open(int qnum) {
    MqState& s = st();
    long key = 0;
    if (s.type == kTransportSocket) {
        close_fd(s.sock1);
        if (!queue_key(qnum, key)) return -1;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        MESS_print(kMess, "Opened socket\n");
        sockaddr_in addr = loopback(key);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            const int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
        s.sock1 = fd;
        MESS_print(kMess, "Connected to socket\n");
        return 1;
    }
    install_alarm_handler(MQ_intrp);
    if (!queue_key(qnum, key)) {
        errno = ENOENT;
        return -1;
    }
    const int id = msgget(static_cast<key_t>(key), 0);
    if (id < 0) {
        if (errno == ENOENT) return -1;
        s.unusable = true;
        s.msgqid = -1;
        return 0;
    }
    s.unusable = false;
    s.msgqid = id;
    return id;
}

/* Asks the loop window for a connection; its id (3 to 21) or -1. */
int MQ_connect(int qid) {
    const int uid = static_cast<int>(getuid());
    MQ_clear(qid, MQ_TYPE_CONNECT);
    if (MQ_put(qid, -1, "%d", uid) < 0) return -1;
    MQ_enable_alarm();
    char text[MQ_MSGLEN];
    int id = -1;
    if (MQ_get(qid, MQ_TYPE_CONNECT, text) == MQ_FLAG_CONNECT) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (end != text && v >= 3 && v <= MQ_MAXCONN + 2) {
            id = static_cast<int>(v);
            MQ_clear(qid, id);
        }
    }
    MQ_disable_alarm();
    return id;
}

/* Sends a request text, flagged with the connection id, to the loop window.
 * Queue: the send's result (0 or -1); socket: the bytes sent or -1. */
int MQ_put(int qid, int conn, const char* format, ...) {
    MqState& s = st();
    va_list ap;
    va_start(ap, format);
    const std::string text = format_text(format, ap);
    va_end(ap);
    const int fchar = flag_char(conn);
    if (fchar < 0) return -1;
    if (s.type == kTransportSocket) {
        // A window that stops reading must not hold the client forever either.
        MQ_enable_alarm();
        const int r = send_frame(s.sock1, fchar, text);
        MQ_disable_alarm();
        return r;
    }
    if (!queue_usable(qid)) {
        errno = EINVAL;
        return -1;
    }
    mqueuebuf buf;
    fill_packet(buf, MQ_TYPE_SERVER, fchar, text);
    MESS_print(kTrace, "PUT:%d:%s\n", conn, std::string(packet_text(buf)).c_str());
    MQ_enable_alarm();
    const int r = msgsnd(qid, &buf, MQ_MSGLEN, 0);
    const int err = errno;
    MQ_disable_alarm();
    errno = err;
    return r;
}

/* Receives the next reply for a connection; the reply's flag number, or -1
 * (text empty) on an error.  text must hold MQ_MSGLEN bytes. */
int MQ_get(int qid, int conn, char* text) {
    if (st().type == kTransportSocket) return client_get_socket(text);
    return client_get_queue(qid, conn, text);
}

/* Drops every waiting message of a type.  Queue: -1; socket: 0. */
int MQ_clear(int qid, int type) {
    if (st().type == kTransportSocket) return 0;
    if (!queue_usable(qid)) return -1;
    mqueuebuf buf;
    for (int i = 0; i < kClearLimit; ++i) {
        if (msgrcv(qid, &buf, MQ_MSGLEN, type, IPC_NOWAIT | MSG_NOERROR) < 0) break;
    }
    return -1;
}

/* The first of 50 numbers from first on that has no loop window, or -1. */
int MQ_find(int first) {
    for (int i = 0; i < kFindSpan; ++i) {
        if (first > INT_MAX - i) break;
        long key = 0;
        if (!queue_key(first + i, key)) continue;  // a number no window can have
        if (MQ_open(first + i) == -1) return first + i;
    }
    if (st().type == kTransportSocket) close_fd(st().sock1);
    return -1;
}

/* Creates the server's queue (or listening socket on 127.0.0.1).
 * Queue: the id or -1; socket: 1 or -1; -2 for the number -1. */
int MQ_create(int qnum) {
    MqState& s = st();
    if (qnum == -1) return -2;
    long key = 0;
    if (!queue_key(qnum, key)) return -1;
    std::memset(s.conn, 0, sizeof s.conn);
    s.sock_slot = 0;
    if (s.type == kTransportSocket) {
        close_fd(s.sock2);
        close_fd(s.sock1);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Loopback only: a loop window is never reachable from other hosts.
        sockaddr_in addr = loopback(key);
        const int b = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        MESS_print(kMess, "Socket bind on port: %d - %d\n", static_cast<int>(key), b);
        if (b != 0) {
            close(fd);
            return -1;
        }
        const int l = listen(fd, kListenBacklog);
        MESS_print(kMess, "Socket listen...: %d\n", l);
        if (l != 0) {
            close(fd);
            return -1;
        }
        s.sock1 = fd;
        s.sock2 = -1;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        return 1;
    }
    const int id = msgget(static_cast<key_t>(key), IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0) s.msgqid = id;
    return id;
}

/* Takes the next request without waiting: 1 a request (conn and text set),
 * 2 a connection request (answered when an id was free), 0 or less nothing. */
int MQ_sget(int qid, int* conn, char* text) {
    if (conn) *conn = -1;
    copy_out(text, "");
    if (qid < 0) return -1;
    if (st().type == kTransportSocket) return server_get_socket(qid, conn, text);
    return server_get_queue(qid, conn, text);
}

/* Sends a reply to an open connection; a negative flag closes it.
 * Queue: 0 or -1; socket: the bytes sent or -1. */
int MQ_sput(int qid, int conn, int flag, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string text = format_text(format, ap);
    va_end(ap);
    return server_put(qid, conn, flag, text);
}

/* Removes the server's queue, or closes the sockets.  Returns 0. */
int MQ_del(int qid) {
    MqState& s = st();
    if (s.type == kTransportSocket) {
        close_fd(s.sock2);
        close_fd(s.sock1);
    } else if (qid >= 0) {
        msgctl(qid, IPC_RMID, nullptr);
        if (qid == s.msgqid) s.msgqid = -1;
    }
    std::memset(s.conn, 0, sizeof s.conn);
    s.sock_slot = 0;
    return 0;
}

int MQ_timeout(int seconds) {
    st().timeout = seconds;
    return 0;
}

int MQ_timeout_func(void (*func)(int)) {
    st().to_func = func;
    return 0;
}

int MQ_offset(int offset) {
    st().offset = offset;
    return 0;
}

int MQ_settype(int type) {
    if (type == kTransportQueue || type == kTransportSocket) st().type = type;
    return 0;
}

int MQ_enable_alarm(void) {
    MqState& s = st();
    install_alarm_handler(s.to_func ? s.to_func : MQ_intrp);
    if (s.timeout > 0) {
        s.alarm_armed = true;
        alarm(static_cast<unsigned>(s.timeout));
    } else {
        s.alarm_armed = false;
        alarm(0);
    }
    return 0;
}

int MQ_disable_alarm(void) {
    alarm(0);
    st().alarm_armed = false;
    return 0;
}

/* Applies the values of the "parameter" resource: "to" + one character +
 * seconds sets the time-out; "qtype=sock" / "qtype=mqueue" the transport. */
int MQ_params(void) {
    int n = 0;
    char** v = nullptr;
    n = RES_getvals("parameter", &n, &v);
    for (int i = 0; v != nullptr && i < n; ++i) {
        const char* p = v[i];
        if (p == nullptr) continue;
        if (strncasecmp(p, "to", 2) == 0) {
            if (std::strlen(p) < 4) continue;
            char* end = nullptr;
            errno = 0;
            const long t = std::strtol(p + 3, &end, 10);
            if (end != p + 3 && errno == 0 && t >= INT_MIN && t <= INT_MAX) st().timeout = static_cast<int>(t);
        } else if (strcasecmp(p, "qtype=sock") == 0) {
            st().type = kTransportSocket;
        } else if (strcasecmp(p, "qtype=mqueue") == 0) {
            st().type = kTransportQueue;
        }
    }
    if (v != nullptr) free_parsed_array(n, v);
    return 0;
}

/* The default alarm handler: the loop window stopped answering. */
void MQ_intrp(int sig) {
    (void)sig;
    MESS_print(kWarn, "Queue not responding!!\n");
    ZOR_exit(7);
}

}  // extern "C"
