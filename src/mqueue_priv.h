// Test hooks of the loop-window link; never installed.
#pragma once

namespace zor::mq {

// Closes any socket, forgets every setting and connection slot, cancels the
// alarm and restores the default alarm action.
void reset_for_tests();

// How many connection ids (3 to 21) the server side holds open.
int open_connections();

}  // namespace zor::mq
