// Controls and records of the host stand-in that a test harness reads and
// sets: the message log, the host's run mode, and the thread pool's counters
// and injected failures.
#pragma once

#include <maya/MGlobal.h>

#include <string>
#include <vector>

namespace hosttest {

enum class MessageKind { Error, Warning, Info };

struct Message {
    MessageKind kind;
    std::string text;
};

// Every MGlobal::display* call, in order.
std::vector<Message> messages();
void clearMessages();
// Texts of the messages of one kind.
std::vector<std::string> messageTexts(MessageKind kind);

// What MGlobal::mayaState reports (kInteractive until set).
void setMayaState(MGlobal::MMayaState state);
// While set, MGlobal::mayaState reports kFailure (with the state set above).
void failMayaStateQuery(bool fails);
// Calls of MPxNode::forceCache so far (every node).
long forceCacheCalls();
// What MGlobal::isUndoing reports.
void setUndoing(bool undoing);

// Thread pool.
struct PoolCounters {
    long regions = 0;  // parallel regions run
    long tasks = 0;    // tasks created
};
PoolCounters poolCounters();
void resetPoolCounters();
void setPoolInitFails(bool fails);
// Worker threads for the next init (0: the machine's concurrency).
void setPoolThreads(int threads);
bool poolInitialised();

}  // namespace hosttest
